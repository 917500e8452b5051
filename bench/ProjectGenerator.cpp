/*
 * Makes up Delphi form files, units and lists of class-name pairs, with content that follows from
 * the arguments alone. Form text comes from a writer that nests panels and controls in one string;
 * makeFormFile converts that text, trying several component counts to come near a size. Units are
 * a fixed head followed by random method bodies. Forms and units draw from the same small
 * generator, so adding, dropping or moving a draw changes what comes after it for a given seed.
 */
#include "ProjectGenerator.h"

#include "base/Error.h"
#include "form/Conversions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace quillbox::bench {

// Paired by position with destinationNames: TEdit at index 2 goes with TMaskEdit. The lists must
// keep the same length and order, since makePairs walks both with one index.
const Lines sourceNames = {"TButton", "TLabel", "TEdit", "TPanel", "TListBox",
                           "TCheckBox", "TComboBox", "TMemo", "TSpeedButton", "TImage"};
const Lines destinationNames = {"TBitBtn", "TStaticText", "TMaskEdit", "TFlowPanel", "TCheckListBox",
                                "TDBCheckBox", "TDBComboBox", "TRichEdit", "TToolButton", "TDBImage"};

namespace {

// Small, fast and the same everywhere, unlike the distributions of <random>.
class Random {
public:
    // The state must not be zero, or next would return zero for ever. A 32-bit seed changes just
    // the low half of the constant, so the high half stays nonzero.
    explicit Random(unsigned seed) : state_(0x9E3779B97F4A7C15u ^ seed) {}
    std::uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16);
    }
    // Gives 0 to n - 1; n must be above zero, as it is the divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint64_t state_;
};

void appendNumber(std::string& out, long long value)
{
    // Room for the 20 characters of the longest value, sign included; to_chars adds no terminator,
    // so its end pointer marks the length.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Good for one form: run moves the text out and made_ is not set back, so another form needs a new
// writer.
class FormWriter {
public:
    explicit FormWriter(unsigned seed) : random_(seed) {}

    std::string run(std::size_t components)
    {
        line(0, "object fmMain: TfmMain");
        prop(1, "Left", 218);
        prop(1, "Top", 147);
        line(1, "BorderIcons = []");
        line(1, "BorderStyle = bsDialog");
        line(1, "Caption = 'Quillbox '#39'main'#39' window'");
        prop(1, "ClientHeight", 412);
        prop(1, "ClientWidth", 570);
        line(1, "Font.Charset = DEFAULT_CHARSET");
        prop(1, "Font.Height", -11);
        line(1, "Font.Name = 'MS Sans Serif'");
        line(1, "Font.Style = []");
        line(1, "OldCreateOrder = True");
        line(1, "OnCreate = FormCreate");
        prop(1, "PixelsPerInch", 96);
        prop(1, "TextHeight", 13);
        // A panel counts itself first, so made_ grows on each turn and the loop ends. The last
        // panel stops short at the limit, which makes the total exactly components, the form
        // itself not counted.
        while (made_ < components)
            panel(1, 0, components);
        line(0, "end");
        return std::move(out_);
    }

private:
    void indent(int level) { out_.append(static_cast<std::size_t>(2 * level), ' '); }
    void line(int level, std::string_view s)
    {
        indent(level);
        out_ += s;
        out_ += "\r\n";
    }
    void prop(int level, std::string_view name, long long value)
    {
        indent(level);
        out_ += name;
        out_ += " = ";
        appendNumber(out_, value);
        out_ += "\r\n";
    }

    // The counter is shared by all classes, so names are unique in the form: Panel1, Button2,
    // Label3. It is raised before the properties are written, which lets onEvent use the same
    // number.
    void header(int level, std::string_view name, std::string_view className)
    {
        indent(level);
        out_ += "object ";
        out_ += name;
        appendNumber(out_, static_cast<long long>(++made_));
        out_ += ": ";
        out_ += className;
        out_ += "\r\n";
    }

    // Separate statements fix the order of the four draws; as arguments of one call their order
    // would be unspecified.
    void bounds(int level)
    {
        prop(level, "Left", random_.below(560));
        prop(level, "Top", random_.below(400));
        prop(level, "Width", 20 + random_.below(300));
        prop(level, "Height", 13 + random_.below(40));
    }

    // Starts a new line before bytes 0, 32, 64 and so on, which leaves the closing brace on the
    // last line: 180 bytes make five full lines and one of 20.
    void hexBlock(int level, std::string_view name, std::size_t bytes)
    {
        constexpr char hex[] = "0123456789ABCDEF";
        indent(level);
        out_ += name;
        out_ += " = {";
        for (std::size_t k = 0; k < bytes; ++k) {
            if (k % 32 == 0) {
                out_ += "\r\n";
                indent(level + 1);
            }
            // Mostly the runs of a bitmap, with some noise.
            const std::uint32_t b = random_.below(4) == 0 ? random_.next() & 0xFFu : (k % 7 == 0 ? 0xC0u : 0x00u);
            out_ += hex[b >> 4];
            out_ += hex[b & 15u];
        }
        out_ += "}\r\n";
    }

    // Properties go before the child objects, as the text notation of Delphi forms requires.
    void panel(int level, int depth, std::size_t components)
    {
        header(level, "Panel", "TPanel");
        bounds(level + 1);
        line(level + 1, "BevelOuter = bvLowered");
        line(level + 1, "Caption = ''");
        prop(level + 1, "TabOrder", random_.below(20));
        const int children = 4 + random_.below(8);
        for (int c = 0; c < children && made_ < components; ++c) {
            // Depth 2 is the deepest, so panels nest three levels at most. There the random test
            // is skipped and draws no number.
            if (depth < 2 && random_.below(6) == 0)
                panel(level + 1, depth + 1, components);
            else
                control(level + 1);
        }
        line(level, "end");
    }

    // Buttons and labels have two of the ten numbers each and so come twice as often as the other
    // classes. Between them the cases cover strings with quotes and character codes, sets, string
    // lists, binary data and floats.
    void control(int level)
    {
        switch (random_.below(10)) {
        case 0:
        case 1:
            header(level, "Button", "TButton");
            bounds(level + 1);
            line(level + 1, "Caption = '&Save'");
            line(level + 1, "Default = True");
            prop(level + 1, "TabOrder", random_.below(20));
            onEvent(level + 1, "OnClick", "Click");
            break;
        case 2:
        case 3:
            header(level, "Label", "TLabel");
            bounds(level + 1);
            line(level + 1, "Caption = #39'property does not exist'#39' error.  Choose ignore and view the form.'");
            line(level + 1, "Font.Style = [fsBold, fsItalic]");
            line(level + 1, "ParentFont = False");
            break;
        case 4:
            header(level, "Edit", "TEdit");
            bounds(level + 1);
            line(level + 1, "Anchors = [akLeft, akTop, akRight]");
            line(level + 1, "Text = 'It''s'#9'tabbed'");
            onEvent(level + 1, "OnChange", "Change");
            break;
        case 5:
            header(level, "ListBox", "TListBox");
            bounds(level + 1);
            line(level + 1, "ItemHeight = 13");
            line(level + 1, "Items.Strings = (");
            line(level + 2, "'First entry'");
            line(level + 2, "'Joe''s entry'");
            line(level + 2, "'Last entry')");
            break;
        case 6:
            header(level, "SpeedButton", "TSpeedButton");
            bounds(level + 1);
            hexBlock(level + 1, "Glyph.Data", 180);
            line(level + 1, "NumGlyphs = 2");
            onEvent(level + 1, "OnClick", "Click");
            break;
        case 7:
            // Not among sourceNames, so the ten pairs leave this class alone.
            header(level, "Shape", "TTriShape");
            bounds(level + 1);
            line(level + 1, "ColorInner = clTeal");
            line(level + 1, "ColorOuter = clAqua");
            line(level + 1, "Shadow = True");
            line(level + 1, random_.below(2) ? "Zoom = 1.5" : "Zoom = 0.0001");
            line(level + 1, "Scale = 1.5E20");
            break;
        case 8:
            header(level, "CheckBox", "TCheckBox");
            bounds(level + 1);
            line(level + 1, "Caption = 'Automatically create backup files'");
            line(level + 1, "Checked = False");
            prop(level + 1, "TabOrder", random_.below(20));
            break;
        default:
            header(level, "Image", "TImage");
            bounds(level + 1);
            line(level + 1, "AutoSize = True");
            hexBlock(level + 1, "Picture.Data", 600 + static_cast<std::size_t>(random_.below(1200)));
            break;
        }
        line(level, "end");
    }

    // Must be called before the next header, since it takes the number from made_: under Button12
    // it writes OnClick = Control12Click.
    void onEvent(int level, std::string_view event, std::string_view suffix)
    {
        indent(level);
        out_ += event;
        out_ += " = Control";
        appendNumber(out_, static_cast<long long>(made_));
        out_ += suffix;
        out_ += "\r\n";
    }

    Random random_;
    std::string out_;
    std::size_t made_ = 0;
};

} // namespace

// Replaces the contents of both lists: the ten fixed pairs first, then made-up ones until count is
// reached or the combinations run out.
void makePairs(std::size_t count, Lines& sources, Lines& destinations)
{
    static constexpr std::string_view prefixes[] = {
        "DB",     "Custom", "Data",   "Color", "Tree",  "Tool",  "Tab",  "Track",  "Timer", "Text",  "Chart",  "Grid",
        "Page",   "Status", "Header", "Shape", "Scroll", "Radio", "Group", "Date", "Mask",  "Rich",  "Action", "Menu"};
    static constexpr std::string_view bases[] = {
        "View", "List",  "Box",  "Edit", "Panel",  "Bar",    "Control", "Sheet",  "Grid",  "Button",
        "Label", "Frame", "Link", "Set",  "Item",  "Series", "Source",  "Picker", "Bevel", "Splitter"};
    static constexpr std::string_view suffixes[] = {"Ex", "Plus", "Pro", "XE",   "Lite", "Adv", "Kit",
                                                    "Wide", "Flat", "Neo", "Max", "Duo",  "Zen"};
    // 24 prefixes, 20 bases and 13 suffixes make 6240 names; changing a table without the limit
    // stops the build.
    static_assert(std::size(prefixes) * std::size(bases) * std::size(suffixes) == manyPairsLimit);
    sources.clear();
    destinations.clear();
    for (std::size_t k = 0; k < count && k < sourceNames.size(); ++k) {
        sources.push_back(sourceNames[k]);
        destinations.push_back(destinationNames[k]);
    }
    // The suffix changes slowest: the eleventh pair is TDBViewEx to TQbDBViewEx, the twelfth
    // starts from TDBListEx, and 480 names pass before Plus comes up.
    for (const auto suffix : suffixes) {
        for (const auto prefix : prefixes) {
            for (const auto base : bases) {
                if (sources.size() >= count)
                    return;
                std::string name = std::string(prefix).append(base).append(suffix);
                sources.push_back("T" + name);
                destinations.push_back("TQb" + name);
            }
        }
    }
}

std::string makeFormText(std::size_t components, unsigned seed)
{
    return FormWriter(seed).run(components);
}

// The size is approximate: the fourth try is returned whatever it came to. The tries share one
// seed, so a smaller form holds the same first components as a larger one.
std::string makeFormFile(std::size_t targetBytes, unsigned seed)
{
    // Each try gives the size of a component, which sets the count for the next; a few come close enough.
    std::size_t components = 200;
    std::string form;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Needs the size of the try before, so it must come ahead of the clear. If 200 components
        // took 100000 bytes, a target of 20480 gives 20480 * 200 / 100000 = 40. A tiny target
        // still gets one component.
        if (attempt > 0)
            components = std::max<std::size_t>(1, targetBytes * components / form.size());
        form.clear();
        ConvertTextToForm(makeFormText(components, seed), form);
    }
    return form;
}

// Grows by whole procedures, so the result usually runs somewhat past targetBytes. The head is
// written in any case; it is longer than 1 KB, so such a target gets no procedures.
std::string makeUnitText(std::size_t targetBytes, unsigned seed)
{
    Random random(seed);
    std::string out;
    const auto line = [&out](std::string_view s) {
        out += s;
        out += "\r\n";
    };
    const auto numbered = [&out](std::string_view before, long long n, std::string_view after) {
        out += before;
        appendNumber(out, n);
        out += after;
        out += "\r\n";
    };
    line("unit Main;");
    line("");
    line("interface");
    line("");
    line("uses");
    line("  Windows, Messages, SysUtils, Classes, Graphics, Controls, Forms, Dialogs, StdCtrls, ExtCtrls, Buttons;");
    line("");
    line("type");
    line("  TfmMain = class(TForm)");
    // 60 to 99 fields, so the modulo below gives each source class at least six, from TLabel at k
    // = 1 to TButton at 10.
    const std::size_t fields = 60 + static_cast<std::size_t>(random.below(40));
    for (std::size_t k = 1; k <= fields; ++k) {
        const std::size_t pair = k % sourceNames.size();
        out += "    Control";
        appendNumber(out, static_cast<long long>(k));
        out += ": ";
        out += sourceNames[pair];
        out += ";\r\n";
    }
    for (std::size_t k = 1; k <= fields / 2; ++k)
        numbered("    procedure Control", static_cast<long long>(k), "Click(Sender: TObject);");
    line("  private");
    line("    { Private declarations }");
    line("  public");
    line("    { Public declarations }");
    line("  end;");
    line("");
    line("var");
    line("  fmMain: TfmMain;");
    line("");
    line("implementation");
    line("");
    line("{$R *.DFM}");
    line("");
    long long handler = 1;
    while (out.size() < targetBytes) {
        numbered("procedure TfmMain.Control", handler, "Click(Sender: TObject);");
        line("var");
        line("  Index: Integer;");
        line("  Name: string;");
        line("begin");
        const int statements = 6 + random.below(10);
        for (int s = 0; s < statements; ++s) {
            // The cases place source names after as and is, in casts, before a dot and two to a
            // line. The comment in case 5 names no class, so it holds nothing to replace.
            switch (random.below(8)) {
            case 0:
                line("  if (Sender as TButton).Tag = 0 then");
                line("    Exit;");
                break;
            case 1:
                numbered("  Control", random.below(100), ".Caption := 'It''s done';");
                break;
            case 2:
                line("  for Index := 0 to ComponentCount - 1 do");
                line("    if Components[Index] is TLabel then");
                line("      TLabel(Components[Index]).Font.Style := [fsBold];");
                break;
            case 3:
                line("  with TEdit.Create(Self) do");
                line("  begin");
                line("    Parent := Self;");
                line("    Text := IntToStr(Index);");
                line("  end;");
                break;
            case 4:
                line("  Name := Format('%s: %d', [ClassName, Tag]);");
                line("  ShowMessage(Name);");
                break;
            case 5:
                line("  { keep the panel and its list box in step }");
                line("  TPanel(Parent).Caption := TListBox(Owner).Items[0];");
                break;
            case 6:
                line("  Inc(Index, Length(Name) * 2);");
                line("  TMemo(FindComponent('Memo1')).Lines.Add(Name);");
                break;
            default:
                line("  if TCheckBox(Sender).Checked and (TComboBox(Owner).ItemIndex >= 0) then");
                line("    TImage(Tag).Picture := nil;");
                break;
            }
        }
        line("end;");
        line("");
        ++handler;
    }
    line("end.");
    return out;
}

// The folder must exist, as fopen does not make it. Binary mode keeps line ends and form bytes as
// given, and an existing file is overwritten.
void writeGeneratedFile(const std::string& path, std::string_view bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes before the test of written, so the file is closed after a short write too, and
    // an error that shows up when buffered bytes are flushed is caught.
    if (!file || std::fclose(file) != 0 || !written)
        fail(msg::cannotCreateFile, path);
}

} // namespace quillbox::bench
