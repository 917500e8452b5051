// Speed of the engine's hot paths: the two conversions, the replace, the line pass and whole swap runs.

#include "ProjectGenerator.h"

#include "float80/ExtendedFloat.h"
#include "form/FormStream.h"
#include "form/Conversions.h"
#include "replace/LinePass.h"
#include "replace/ReplaceAll.h"
#include "swap/SwapFiles.h"
#include "form/FormFile.h"
#include "base/TextLines.h"
#include "units/UnitFile.h"
#include "units/UnitPath.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace quillbox;

// Forms are made once per size and shared by the benchmarks that need them.
const std::string& formFile(std::size_t bytes)
{
    static std::map<std::size_t, std::string> forms;
    auto& form = forms[bytes];
    if (form.empty())
        form = bench::makeFormFile(bytes, 7);
    return form;
}

const std::string& formText(std::size_t bytes)
{
    static std::map<std::size_t, std::string> texts;
    auto& text = texts[bytes];
    if (text.empty())
        ConvertFormToText(formFile(bytes), text);
    return text;
}

// Amounts for SetBytesProcessed and SetItemsProcessed: so much in each run.
std::int64_t perRun(const benchmark::State& state, std::size_t amount)
{
    return state.iterations() * static_cast<std::int64_t>(amount);
}

void counters(benchmark::State& state, std::size_t form, std::size_t text)
{
    state.counters["form_bytes"] = static_cast<double>(form);
    state.counters["text_bytes"] = static_cast<double>(text);
}

// MB/s are of the text written.
void BM_FormToText(benchmark::State& state)
{
    const std::string& form = formFile(static_cast<std::size_t>(state.range(0)));
    std::string text;
    for (auto _ : state) {
        text.clear();
        ConvertFormToText(form, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(perRun(state, text.size()));
    counters(state, form.size(), text.size());
}
BENCHMARK(BM_FormToText)->Arg(20 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

// MB/s are of the text read.
void BM_TextToForm(benchmark::State& state)
{
    const std::string& text = formText(static_cast<std::size_t>(state.range(0)));
    std::string form;
    for (auto _ : state) {
        form.clear();
        ConvertTextToForm(text, form);
        benchmark::DoNotOptimize(form.data());
    }
    state.SetBytesProcessed(perRun(state, text.size()));
    counters(state, form.size(), text.size());
}
BENCHMARK(BM_TextToForm)->Arg(20 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

// The reader over the same text, building nothing (how a text form is checked); MB/s are of the text read.
void BM_CheckTextForm(benchmark::State& state)
{
    const std::string& text = formText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        checkTextForm(text);
    state.SetBytesProcessed(perRun(state, text.size()));
}
BENCHMARK(BM_CheckTextForm)->Arg(20 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

// The whole load and save of a form file's lines, without the disk: split, join, both conversions.
void BM_FormLinesRoundTrip(benchmark::State& state)
{
    const std::string& form = formFile(static_cast<std::size_t>(state.range(0)));
    std::string text;
    std::string back;
    for (auto _ : state) {
        text.clear();
        ConvertFormToText(form, text);
        const Lines lines = splitLines(text);
        back.clear();
        ConvertTextToForm(joinLinesCrLf(lines), back);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(perRun(state, 2 * text.size()));
}
BENCHMARK(BM_FormLinesRoundTrip)->Arg(20 << 10)->Unit(benchmark::kMicrosecond);

// A form whose one property is a list of 100,000 floats at one end of the range: denormals (argument 0) or
// values within 64 binary orders of the largest (argument 1); for comparison, values within 64 binary orders
// of 1 (argument 2). The decimal expansions at the ends run to thousands of digits, which is what makes such
// values costly to write and read exactly.
const std::string& extremeFloatForm(std::int64_t end)
{
    static std::map<std::int64_t, std::string> forms;
    auto& form = forms[end];
    if (!form.empty())
        return form;
    std::mt19937_64 random(static_cast<std::uint64_t>(20261224 + end));
    const std::size_t sizeField = form::appendResourceHeader(form, "TFLOATS");
    const std::size_t streamStart = form.size();
    form += "TPF0";
    for (const std::string_view name : {"TFloats", "Floats", "Values"}) {  // class, object, property
        form += static_cast<char>(name.size());
        form += name;
    }
    form += '\x01';
    for (int k = 0; k < 100000; ++k) {
        ExtendedParts parts;
        parts.negative = (random() & 1u) != 0;
        if (end == 0) {
            parts.significand = (random() >> 1) | 1u;
        } else {
            parts.exponent = static_cast<std::uint16_t>(end == 1 ? 0x7FFE - random() % 64 : 0x3FFF - 32 + random() % 64);
            parts.significand = random() | (std::uint64_t{1} << 63);
        }
        const ExtendedBytes bytes = joinExtended(parts);
        form += '\x05';
        form.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    form += std::string(3, '\0');  // ends of the list, of the properties and of the children
    form::patchResourceHeader(form, sizeField, form.size() - streamStart);
    return form;
}

const std::string& extremeFloatText(std::int64_t end)
{
    static std::map<std::int64_t, std::string> texts;
    auto& text = texts[end];
    if (text.empty())
        ConvertFormToText(extremeFloatForm(end), text);
    return text;
}

void BM_ExtremeFloatsToText(benchmark::State& state)
{
    const std::string& form = extremeFloatForm(state.range(0));
    std::string text;
    for (auto _ : state) {
        text.clear();
        ConvertFormToText(form, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(perRun(state, 100000));
    counters(state, form.size(), text.size());
}
BENCHMARK(BM_ExtremeFloatsToText)->ArgName("end")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ExtremeFloatsToForm(benchmark::State& state)
{
    const std::string& text = extremeFloatText(state.range(0));
    std::string form;
    for (auto _ : state) {
        form.clear();
        ConvertTextToForm(text, form);
        benchmark::DoNotOptimize(form.data());
    }
    state.SetItemsProcessed(perRun(state, 100000));
    counters(state, form.size(), text.size());
}
BENCHMARK(BM_ExtremeFloatsToForm)->ArgName("end")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Lines as they stand in forms and units, most without the class looked for.
const std::vector<std::string> typicalLines = {
    "object Button12: TButton",
    "    Caption = '&Save'",
    "    Left = 218",
    "    Button12: TButton;",
    "    procedure Button12Click(Sender: TObject);",
    "  if (Sender as TButton).Tag = 0 then",
    "  Name := Format('%s: %d', [ClassName, Tag]);",
    "      TLabel(Components[Index]).Font.Style := [fsBold];",
    "    Caption = #39'property does not exist'#39' error.  Choose ignore and view the form.'",
    "",
    "      B0000000424DB000000000000000760000002800000008000000080000000100",
    "  with TBUTTON.Create(Self) do  { tbutton, TButton and TButton2 }",
};

std::size_t bytesOf(const std::vector<std::string>& lines)
{
    std::size_t bytes = 0;
    for (const auto& line : lines)
        bytes += line.size();
    return bytes;
}

void BM_ReplaceAll(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& line : typicalLines)
            benchmark::DoNotOptimize(ReplaceAll("TButton", "TBitBtn", line, false));
    }
    state.SetBytesProcessed(perRun(state, bytesOf(typicalLines)));
    state.SetItemsProcessed(perRun(state, typicalLines.size()));
}
BENCHMARK(BM_ReplaceAll);

// Ten pairs over every line of a unit or form text, as the swap run does it; argument 1 matches whole words only.
// The lines are Lines, or a LineBuffer as the swap run holds them.
template <typename LineList>
void linePass(benchmark::State& state, const LineList& loaded)
{
    LinePass pass(bench::sourceNames, bench::destinationNames, state.range(0) != 0 ? Match::WholeWord : Match::Anywhere);
    LineList lines;
    for (auto _ : state) {
        state.PauseTiming();
        lines = loaded;
        state.ResumeTiming();
        benchmark::DoNotOptimize(pass.run(lines));
    }
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i)
        bytes += loaded[i].size();
    state.SetBytesProcessed(perRun(state, bytes));
    state.SetItemsProcessed(perRun(state, loaded.size()));
}

void BM_LinePass10Pairs_Unit(benchmark::State& state)
{
    static const Lines unit = splitLines(bench::makeUnitText(50 << 10, 3));
    linePass(state, unit);
}
BENCHMARK(BM_LinePass10Pairs_Unit)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LinePass10Pairs_Form(benchmark::State& state)
{
    static const Lines form = splitLines(formText(20 << 10));
    linePass(state, form);
}
BENCHMARK(BM_LinePass10Pairs_Form)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LinePass10Pairs_UnitBuffer(benchmark::State& state)
{
    static const LineBuffer unit(bench::makeUnitText(50 << 10, 3));
    linePass(state, unit);
}
BENCHMARK(BM_LinePass10Pairs_UnitBuffer)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A unit swapped in memory from the bytes read to the bytes written: split, the line pass, joined. Argument 1
// holds the lines in one buffer (as the swap run does), 0 one string for each line. MB/s are of the unit.
void BM_SwapUnitInMemory(benchmark::State& state)
{
    const std::string bytes = bench::makeUnitText(static_cast<std::size_t>(state.range(1)), 3);
    LinePass pass(bench::sourceNames, bench::destinationNames);
    for (auto _ : state) {
        if (state.range(0) != 0) {
            LineBuffer lines = unitLineBufferFromBytes(bytes, "Unit.pas");
            pass.run(lines);
            benchmark::DoNotOptimize(joinLinesCrLf(lines).data());
        } else {
            Lines lines = unitLinesFromBytes(bytes, "Unit.pas");
            pass.run(lines);
            benchmark::DoNotOptimize(joinLinesCrLf(lines).data());
        }
    }
    state.SetBytesProcessed(perRun(state, bytes.size()));
}
BENCHMARK(BM_SwapUnitInMemory)
    ->ArgNames({"buffer", "bytes"})
    ->Args({0, 50 << 10})
    ->Args({1, 50 << 10})
    ->Args({0, 7 << 20})
    ->Args({1, 7 << 20})
    ->Unit(benchmark::kMicrosecond);

class SilentProgress : public SwapProgress {
public:
    void ShowFile(const std::string&) override {}
    void ShowStatus(const std::string&) override {}
    void ShowTotal(std::int64_t) override {}
};

// The form file as the form designer saves it as text.
std::string asTextForm(const std::string& form)
{
    std::string text;
    ConvertFormToDesignerText(form, text);
    return text;
}

// A generated project on disk, put back as it was before every run.
class Project {
public:
    enum class Forms { Binary, Text };

    explicit Project(std::size_t pairs, Forms kind = Forms::Binary, std::size_t unitBytes = 50 << 10)
        : dir_(std::filesystem::temp_directory_path()
               / ("quillbox-bench-" + std::to_string(pairs) + (kind == Forms::Text ? "-text" : "")))
    {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        for (std::size_t k = 0; k < pairs; ++k) {
            const std::string base = (dir_ / ("Form" + std::to_string(k) + ".")).string();
            forms_.push_back(base + "dfm");
            const std::string form = bench::makeFormFile(20 << 10, static_cast<unsigned>(k));
            formBytes_.push_back(kind == Forms::Text ? asTextForm(form) : form);
            unitBytes_.push_back(bench::makeUnitText(unitBytes, static_cast<unsigned>(k)));
            bytes_ += formBytes_.back().size() + unitBytes_.back().size();
        }
    }
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;
    ~Project()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void restore() const
    {
        for (std::size_t k = 0; k < forms_.size(); ++k) {
            bench::writeGeneratedFile(forms_[k], formBytes_[k]);
            bench::writeGeneratedFile(siblingPath(forms_[k], "pas"), unitBytes_[k]);
        }
    }
    const std::vector<std::string>& forms() const { return forms_; }
    std::size_t bytes() const { return bytes_; }

private:
    std::filesystem::path dir_;
    std::vector<std::string> forms_;
    std::vector<std::string> formBytes_;
    std::vector<std::string> unitBytes_;
    std::size_t bytes_ = 0;
};

// Swap runs over the project; its files are put back, outside the timing, before each run.
void swapRuns(benchmark::State& state, const Project& project, bool backups)
{
    SilentProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        project.restore();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            SwapFiles(project.forms(), bench::sourceNames, bench::destinationNames, backups, progress));
    }
    state.SetBytesProcessed(perRun(state, project.bytes()));
    state.counters["files"] = static_cast<double>(2 * project.forms().size());
}

// Arguments: form pairs, backups.
void BM_SwapFiles(benchmark::State& state)
{
    swapRuns(state, Project(static_cast<std::size_t>(state.range(0))), state.range(1) != 0);
}
BENCHMARK(BM_SwapFiles)
    ->ArgNames({"pairs", "backup"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: text forms or binary forms of the same text, backups. The units are small, so that the figure is
// mostly that of the forms.
void BM_SwapFormKind(benchmark::State& state)
{
    const auto kind = state.range(0) != 0 ? Project::Forms::Text : Project::Forms::Binary;
    swapRuns(state, Project(200, kind, 1 << 10), state.range(1) != 0);
}
BENCHMARK(BM_SwapFormKind)
    ->ArgNames({"text", "backup"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One 20 KB form swapped in memory, from its bytes to the bytes written, as the swap run does it: binary (to text,
// lines, back to a form) against the same form as the designer's text (read as a form, split into lines, joined,
// read again).
void BM_SwapFormInMemory(benchmark::State& state)
{
    const std::string& binary = formFile(20 << 10);
    const std::string file = state.range(0) != 0 ? asTextForm(binary) : binary;
    LinePass pass(bench::sourceNames, bench::destinationNames);
    for (auto _ : state) {
        FormFile form = formFileFromBytes(file);
        pass.run(form.lines);
        benchmark::DoNotOptimize(formFileBytes(form).data());
    }
    state.SetBytesProcessed(perRun(state, file.size()));
}
BENCHMARK(BM_SwapFormInMemory)->ArgNames({"text"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
