// Real text form files: swapped in place byte for byte outside the replaced names, and converted both ways.
// Every form is worked on as a copy in a temporary folder.

#include "Cli.h"

#include "replace/ReplaceAll.h"
#include "swap/SwapFiles.h"
#include "TestSupport.h"
#include "form/FormFile.h"
#include "files/FileIo.h"
#include "units/BackupNames.h"
#include "units/UnitPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace quillbox::cli {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

std::vector<fs::path> textCorpusForms()
{
    std::vector<fs::path> forms;
    for (const std::string_view ext : {".dfm", ".fmx", ".xfm"}) {
        for (auto& form : filesWithExtension(corpusTextDir(), ext))
            forms.push_back(std::move(form));
    }
    return forms;
}

// The class name on the first header line: "object Form1: TForm1" and "inherited TForm1 [2]" give TForm1.
std::string rootClassOf(const Lines& lines)
{
    for (const auto& line : lines) {
        if (!isTextForm(line))
            continue;
        const auto keywordEnd = line.find(' ', line.find_first_not_of(" \t"));
        const auto colon = line.find(':');
        const auto start = line.find_first_not_of(' ', colon == std::string::npos ? keywordEnd : colon + 1);
        const auto end = line.find_first_of(" [", start);
        return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return {};
}

// A copy of a form, with its unit (an empty one where it has none), in a folder of its own.
class FormCopy {
public:
    FormCopy(const fs::path& original, const fs::path& folder)
        : form_((folder / original.filename()).string()), unit_(siblingPath(form_, "pas"))
    {
        fs::create_directories(folder);
        fs::copy_file(original, form_);
        fs::permissions(form_, fs::perms::owner_write, fs::perm_options::add);
        const auto unit = findUnitFile(original.string());
        writeBytes(unit_, unit ? readBytes(*unit) : std::string());
    }
    const std::string& form() const { return form_; }
    const std::string& unit() const { return unit_; }

private:
    std::string form_;
    std::string unit_;
};

struct Tally {
    std::size_t forms = 0;
    std::size_t read = 0;
    std::size_t swappedIdentical = 0;
    std::size_t swappedAsExpected = 0;
    std::size_t convertedBothWays = 0;
    std::size_t convertedToTheVeryBytes = 0;  // the designer's text written again as it stood
    std::map<std::string, std::string> refused;  // path -> reader's message
};

int quietly(const Arguments& args)
{
    testing::internal::CaptureStdout();
    const int status = convertFormat(args);
    testing::internal::GetCapturedStdout();
    return status;
}

TEST(TextFormCorpus, SwappedAndConvertedAsTheyStand)
{
    const auto forms = textCorpusForms();
    if (forms.empty())
        GTEST_SKIP() << "no text corpus";
    TempDir dir;
    Tally tally;
    SilentProgress progress;
    for (const auto& original : forms) {
        ++tally.forms;
        const std::string name = original.string();
        const std::string bytes = readBytes(name);
        ASSERT_TRUE(isTextForm(bytes)) << name;
        std::string binary;
        try {
            ConvertTextToForm(bytes, binary);
        } catch (const Error& e) {
            tally.refused[name] = e.what();
            continue;
        }
        ++tally.read;
        const fs::path folder = dir.path() / std::to_string(tally.forms);

        // A pair that meets nothing: neither the form nor its unit is written (the very files, their times
        // included), and no backup is made.
        const FormCopy same(original, folder / "same");
        const auto formStamp = fileStamp(same.form());
        const auto unitStamp = fileStamp(same.unit());
        EXPECT_EQ(SwapFiles({same.form()}, {"TQuillboxAbsent"}, {"TQuillboxOther"}, true, progress), 0) << name;
        const bool identical = readBytes(same.form()) == bytes && fileStamp(same.form())->unchangedFrom(*formStamp)
                               && fileStamp(same.unit())->unchangedFrom(*unitStamp)
                               && !fs::exists(formBackupPath(same.form())) && entriesIn(folder / "same") == 2;
        EXPECT_TRUE(identical) << name;
        tally.swappedIdentical += identical;

        // The root class and a common class renamed: the file differs from the original exactly there.
        const std::string root = rootClassOf(splitTextForm(bytes).lines);
        const Lines src = {root, "TButton"};
        const Lines dst = {"TQuillboxRoot", "TBitBtn"};
        const FormCopy renamed(original, folder / "renamed");
        std::string expected = bytes;
        for (std::size_t k = 0; k < src.size(); ++k)
            expected = ReplaceAll(src[k], dst[k], expected, false, Match::WholeWord);
        const std::string unitBefore = readBytes(renamed.unit());
        std::string expectedUnit = unitBefore;
        for (std::size_t k = 0; k < src.size(); ++k)
            expectedUnit = ReplaceAll(src[k], dst[k], expectedUnit, false, Match::WholeWord);
        const std::string message = messageOf([&] { SwapFiles({renamed.form()}, src, dst, false, progress); });
        EXPECT_EQ(message, "(no error)") << name;
        // The unit differs from what it was exactly in the replaced names: its breaks and its end as they were
        // (a unit with a Ctrl-Z keeps what follows it unswapped).
        if (unitBefore.find('\x1A') == std::string::npos) {
            EXPECT_EQ(readBytes(renamed.unit()), expectedUnit) << name;
        }
        const bool asExpected = message == "(no error)" && readBytes(renamed.form()) == expected && expected != bytes;
        EXPECT_TRUE(asExpected) << name << " (root class " << root << ")";
        tally.swappedAsExpected += asExpected;

        // To binary, back to the designer's text, and again to the same binary.
        const FormCopy converted(original, folder / "converted");
        EXPECT_EQ(quietly({"--to", "binary", converted.form()}), 0) << name;
        const bool sameBinary = readBytes(converted.form()) == binary;
        EXPECT_EQ(quietly({"--to", "text", converted.form()}), 0) << name;
        const std::string text = readBytes(converted.form());
        EXPECT_EQ(quietly({"--to", "binary", converted.form()}), 0) << name;
        const bool bothWays = sameBinary && isTextForm(text) && readBytes(converted.form()) == binary;
        EXPECT_TRUE(bothWays) << name;
        tally.convertedBothWays += bothWays;
        tally.convertedToTheVeryBytes += text == bytes;
    }
    std::cout << "text forms " << tally.forms << ", read " << tally.read << ", swapped identical "
              << tally.swappedIdentical << ", swapped as expected " << tally.swappedAsExpected
              << ", converted both ways " << tally.convertedBothWays << " (" << tally.convertedToTheVeryBytes
              << " to their very bytes), refused " << tally.refused.size() << "\n";
    // One file of the corpus holds bytes of garbage where a value should stand (graphics32's
    // Polygons_Ex/MainUnit.xfm, line 27); every other one reads.
    EXPECT_LE(tally.refused.size(), 1u);
    std::map<std::string, std::size_t> reasons;
    for (const auto& [path, why] : tally.refused)
        ++reasons[why.substr(0, why.find(" on line "))];
    for (const auto& [why, count] : reasons)
        std::cout << "  refused " << count << ": " << why << "\n";
    for (const auto& [path, why] : tally.refused)
        std::cout << "  " << path << ": " << why << "\n";
}

} // namespace
} // namespace quillbox::cli
