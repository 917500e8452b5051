// quillbox-cli swap run as a program: what it leaves of files that do not change, of the bytes of units, and of
// backups from one run to the next.

#include "RunProgram.h"
#include "TestSupport.h"
#include "files/FileIo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

std::string formText(std::string_view name, std::string_view control)
{
    return "object " + std::string(name) + ": T" + std::string(name) + "\r\n"
           "  object Control1: " + std::string(control) + "\r\n"
           "    Left = 8\r\n"
           "  end\r\n"
           "end\r\n";
}

// Every regular file below dir with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = readBytes(entry.path().string());
    }
    return files;
}

// Units as real projects hold them: LF breaks, no last break, a lone CR in a comment, mixed breaks, text after
// a Ctrl-Z; and text forms with LF and CR LF breaks. In folders and files whose names hold blanks.
void writeMixedProject(const TempDir& dir)
{
    fs::create_directories(dir.path() / "my proj/sub dir");
    writeBytes(dir.file("my proj/Main Form.dfm"), "object Main: TMain\n  object Button1: TButton\n  end\nend\n");
    writeBytes(dir.file("my proj/Main Form.pas"),
               "unit Main;\ntype\n  TMain = class(TForm)\n    Button1: TButton; { a lone \r CR }\n  end;\nend.");
    writeBytes(dir.file("my proj/sub dir/Other.dfm"), formText("Other", "TButton"));
    writeBytes(dir.file("my proj/sub dir/Other.pas"),
               "unit Other;\r\n  B: TButton;\n\r\n  C: TButton;\r\nend.\r\n\x1A" "TButton after the end\n");
    // Nothing to replace in this form nor in its unit.
    writeBytes(dir.file("my proj/Still.dfm"), formText("Still", "TPanel"));
    writeBytes(dir.file("my proj/Still.pas"), "unit Still;\nend.\n");
    // Only the form changes here, only the unit there.
    writeBytes(dir.file("my proj/FormOnly.dfm"), formText("FormOnly", "TButton"));
    writeBytes(dir.file("my proj/FormOnly.pas"), "unit FormOnly;\nend.\n");
    writeBytes(dir.file("my proj/UnitOnly.dfm"), formText("UnitOnly", "TPanel"));
    writeBytes(dir.file("my proj/UnitOnly.pas"), "unit UnitOnly;\n  X: TButton;\nend.\n");
}

const std::string pair = "--pair=TButton=TBitBtn";

} // namespace

TEST(CliFilesKept, AFileWithNothingReplacedIsNotWrittenNorBackedUpAndTheCountSaysSo)
{
    TempDir dir;
    writeMixedProject(dir);
    const auto before = filesBelow(dir.path());
    std::map<std::string, FileStamp> stamps;
    for (const auto& [name, bytes] : before)
        stamps[name] = *fileStamp(dir.file(name));
    const auto run = runCli({"swap", "--backup", pair, "--report", "r.json", "my proj"}, dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    // Main Form and Other with their units, FormOnly's form, UnitOnly's unit: 6 files.
    EXPECT_NE(run.out.find("Swapped 7 times in 6 file(s).\n"), std::string::npos) << run.out;
    // The progress says so for a pair with nothing to replace.
    const auto still = run.out.find("File: my proj/Still.dfm\n");
    ASSERT_NE(still, std::string::npos) << run.out;
    const std::string block = run.out.substr(still, run.out.find("File: ", still + 1) - still);
    EXPECT_TRUE(block.ends_with("Status: Parsing PAS..\nTotal: 3\nStatus: Nothing to save..\n")) << block;
    for (const std::string name : {"my proj/Still.dfm", "my proj/Still.pas", "my proj/FormOnly.pas",
                                   "my proj/UnitOnly.dfm"}) {
        // Not written at all: the same file, its time included.
        EXPECT_TRUE(fileStamp(dir.file(name))->unchangedFrom(stamps[name])) << name;
    }
    const auto after = filesBelow(dir.path());
    for (const std::string backup : {"my proj/Still.dbk", "my proj/Still.pbk", "my proj/FormOnly.pbk",
                                     "my proj/UnitOnly.dbk"})
        EXPECT_EQ(after.count(backup), 0u) << backup;
    for (const std::string backup : {"my proj/Main Form.dbk", "my proj/Main Form.pbk", "my proj/sub dir/Other.dbk",
                                     "my proj/sub dir/Other.pbk", "my proj/FormOnly.dbk", "my proj/UnitOnly.pbk"})
        EXPECT_EQ(after.count(backup), 1u) << backup;
    const std::string report = readBytes(dir.file("r.json"));
    EXPECT_NE(report.find("\"form\": \"my proj/Still.dfm\",\n      \"format\": \"text\",\n"
                          "      \"formChangedLines\": 0,\n      \"formBackup\": null,\n      \"formWritten\": false,\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"filesWritten\": 6,\n    \"backupsWritten\": 6,"), std::string::npos) << report;

    // The units keep every byte outside the replaced names; a backup is the file as it was read.
    EXPECT_EQ(after.at("my proj/Main Form.pas"),
              "unit Main;\ntype\n  TMain = class(TForm)\n    Button1: TBitBtn; { a lone \r CR }\n  end;\nend.");
    EXPECT_EQ(after.at("my proj/sub dir/Other.pas"),
              "unit Other;\r\n  B: TBitBtn;\n\r\n  C: TBitBtn;\r\nend.\r\n\x1A" "TButton after the end\n");
    EXPECT_EQ(after.at("my proj/Main Form.dfm"), "object Main: TMain\n  object Button1: TBitBtn\n  end\nend\n");
    for (const std::string base : {"my proj/Main Form", "my proj/sub dir/Other"}) {
        EXPECT_EQ(after.at(base + ".dbk"), before.at(base + ".dfm")) << base;
        EXPECT_EQ(after.at(base + ".pbk"), before.at(base + ".pas")) << base;
    }

    // A pair that matches nothing writes nothing at all.
    const auto idle = filesBelow(dir.path());
    const auto nothing = runCli({"swap", "--backup", "--pair", "TNoSuchClass=TOther", "my proj"}, dir.path().string());
    ASSERT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_NE(nothing.out.find("Swapped 0 times in 0 file(s).\n"), std::string::npos) << nothing.out;
    EXPECT_EQ(filesBelow(dir.path()), idle);
}

TEST(CliFilesKept, TheDryRunDiffIsTheChangeAndAppliesWithPatchAlsoToNamesWithBlanks)
{
    TempDir preview;
    TempDir real;
    writeMixedProject(preview);
    writeMixedProject(real);
    // The binary form stays out of the patch's reach: the project is made of text forms here.
    const auto dry = runCli({"swap", "--dry-run", "--diff", pair, "my proj"}, preview.path().string());
    ASSERT_EQ(dry.status, 0) << dry.err;
    std::size_t files = 0;
    for (std::size_t at = dry.out.find("--- "); at != std::string::npos; at = dry.out.find("\n--- ", at + 1))
        ++files;
    // Only the files that change are in the patch, each name followed by the tab patch needs.
    EXPECT_EQ(files, 6u) << dry.out;
    EXPECT_NE(dry.out.find("--- my proj/Main Form.pas\t\n+++ my proj/Main Form.pas\t\n"), std::string::npos)
        << dry.out;
    EXPECT_EQ(dry.out.find("Still"), std::string::npos) << dry.out;
    writeBytes(preview.file("preview.patch"), dry.out);
    const auto patched = runProgram("/usr/bin/patch", {"-p0", "-s", "-i", "preview.patch"}, preview.path().string());
    ASSERT_EQ(patched.status, 0) << patched.out << patched.err;
    fs::remove(preview.file("preview.patch"));

    const auto run = runCli({"swap", "--quiet", pair, "my proj"}, real.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    auto patchedFiles = filesBelow(preview.path());
    auto swappedFiles = filesBelow(real.path());
    EXPECT_EQ(patchedFiles, swappedFiles);
}

TEST(CliFilesKept, TheDryRunDiffAppliesWithPatchToNamesHoldingATabOrALineBreak)
{
    TempDir preview;
    TempDir real;
    for (const TempDir* dir : {&preview, &real}) {
        fs::create_directories(dir->path() / "p");
        for (const std::string name : {"Tab\tForm", "Line\nForm", "\"Quoted"}) {
            writeBytes(dir->file("p/" + name + ".dfm"), formText("F", "TButton"));
            writeBytes(dir->file("p/" + name + ".pas"), "unit F;\n  B: TButton;\nend.\n");
        }
    }
    const auto dry = runCli({"swap", "--dry-run", "--diff", pair, "p"}, preview.path().string());
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("--- \"p/Tab\\tForm.pas\"\t\n+++ \"p/Tab\\tForm.pas\"\t\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("--- \"p/Line\\nForm.dfm\"\t\n"), std::string::npos) << dry.out;
    // A quote that does not start the name leaves it as it is.
    EXPECT_NE(dry.out.find("--- p/\"Quoted.pas\t\n"), std::string::npos) << dry.out;
    writeBytes(preview.file("preview.patch"), dry.out);
    const auto patched = runProgram("/usr/bin/patch", {"-p0", "-s", "-i", "preview.patch"}, preview.path().string());
    ASSERT_EQ(patched.status, 0) << patched.out << patched.err;
    fs::remove(preview.file("preview.patch"));

    const auto run = runCli({"swap", "--quiet", pair, "p"}, real.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(filesBelow(preview.path()), filesBelow(real.path()));
    EXPECT_NE(filesBelow(real.path()).at("p/Line\nForm.pas").find("TBitBtn"), std::string::npos);
}

TEST(CliFilesKept, EveryFormFileHasABackupOfItsOwn)
{
    TempDir dir;
    const std::map<std::string, std::string> forms = {
        {"X.dfm", formText("X", "TButton")},       {"X.fmx", formText("Xf", "TButton")},
        {"Main.dfm", formText("Main", "TButton")}, {"Main.xfm", formText("Mainx", "TButton")},
        {"Main.DFM", formText("MainU", "TButton")},
    };
    for (const auto& [name, text] : forms)
        writeBytes(dir.file(name), text);
    writeBytes(dir.file("X.pas"), "X: TButton;\n");
    writeBytes(dir.file("Main.pas"), "M: TButton;\n");
    const auto run = runCli({"swap", "--backup", "--quiet", pair, "."}, dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, std::string> backups = {
        {"X.dfm", "X.dbk"}, {"X.fmx", "X.fbk"}, {"Main.dfm", "Main.dbk"}, {"Main.xfm", "Main.xbk"},
        {"Main.DFM", "Main.DBK"},
    };
    for (const auto& [form, backup] : backups)
        EXPECT_EQ(readBytes(dir.file(backup)), forms.at(form)) << form;
    // A unit shared by several forms is backed up once, before the first of them changed it.
    EXPECT_EQ(readBytes(dir.file("X.pbk")), "X: TButton;\n");
    EXPECT_EQ(readBytes(dir.file("Main.pbk")), "M: TButton;\n");
}

TEST(CliFilesKept, NumberedBackupsKeepEveryEarlierOneAndSimpleOnesTheLast)
{
    TempDir dir;
    writeBytes(dir.file("A.dfm"), formText("A", "TButton"));
    writeBytes(dir.file("A.pas"), "A: TButton;\n");
    const std::vector<std::string> steps = {"TButton=TBitBtn", "TBitBtn=TSpeedButton", "TSpeedButton=TButton"};
    std::vector<std::string> forms{readBytes(dir.file("A.dfm"))};
    std::vector<std::string> units{readBytes(dir.file("A.pas"))};
    for (const auto& step : steps) {
        const auto run = runCli({"swap", "--backup=numbered", "--quiet", "--pair", step, "A.dfm"}, dir.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        forms.push_back(readBytes(dir.file("A.dfm")));
        units.push_back(readBytes(dir.file("A.pas")));
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const std::string number = ".~" + std::to_string(k + 1) + "~";
        EXPECT_EQ(readBytes(dir.file("A.dbk" + number)), forms[k]) << number;
        EXPECT_EQ(readBytes(dir.file("A.pbk" + number)), units[k]) << number;
    }
    EXPECT_FALSE(fs::exists(dir.file("A.dbk")));
    // The next number follows the largest there, whatever stands between.
    fs::remove(dir.file("A.dbk.~2~"));
    writeBytes(dir.file("A.dbk.~9~"), "older");
    ASSERT_EQ(runCli({"swap", "--backup=numbered", "--quiet", pair, "A.dfm"}, dir.path().string()).status, 0);
    EXPECT_EQ(readBytes(dir.file("A.dbk.~10~")), forms.back());
    EXPECT_EQ(readBytes(dir.file("A.pbk.~4~")), units.back());

    // Simple backups: the second run's replace the first's.
    ASSERT_EQ(runCli({"swap", "--backup", "--quiet", "--pair", "TBitBtn=TPanel", "A.dfm"}, dir.path().string()).status, 0);
    const std::string beforeSecond = readBytes(dir.file("A.dfm"));
    ASSERT_EQ(runCli({"swap", "--backup", "--quiet", "--pair", "TPanel=TEdit", "A.dfm"}, dir.path().string()).status, 0);
    EXPECT_EQ(readBytes(dir.file("A.dbk")), beforeSecond);

    const auto wrong = runCli({"swap", "--backup=all", pair, "A.dfm"}, dir.path().string());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--backup takes simple or numbered, not 'all'"), std::string::npos) << wrong.err;
}

TEST(CliFilesKept, ARerunAfterAPartialRunKeepsTheFirstBackups)
{
    TempDir dir;
    for (const std::string name : {"A", "B"}) {
        writeBytes(dir.file(name + ".dfm"), textToForm(formText(name, "TButton")));
        writeBytes(dir.file(name + ".pas"), name + ": TButton;\n");
    }
    // A text form that a pair makes unreadable: "Zork = 8" becomes "end = 8".
    writeBytes(dir.file("C.dfm"), "object C: TC\r\n  object Control1: TButton\r\n    Zork = 8\r\n  end\r\nend\r\n");
    writeBytes(dir.file("C.pas"), "C: TButton;\n");
    const auto originals = filesBelow(dir.path());
    // The run stops at C after A and B were written; nothing of C is, not even its backups.
    const auto first = runCli({"swap", "--backup", "--jobs", "1", pair, "--pair", "Zork=end", "A.dfm", "B.dfm", "C.dfm"},
                           dir.path().string());
    ASSERT_EQ(first.status, 1) << first.err;
    EXPECT_NE(first.err.find("Written: B.pas\n"), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find("Written: C"), std::string::npos) << first.err;
    EXPECT_EQ(readBytes(dir.file("C.pas")), originals.at("C.pas"));
    EXPECT_FALSE(fs::exists(dir.file("C.dbk")));
    // The user mends the pair and runs again over the same files: A and B have nothing left to change, so
    // their first backups, the originals, stay.
    const auto again = runCli({"swap", "--backup", pair, "--pair", "Zork=Left", "A.dfm", "B.dfm", "C.dfm"},
                           dir.path().string());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Swapped 3 times in 2 file(s).\n"), std::string::npos) << again.out;
    for (const std::string name : {"A", "B", "C"}) {
        EXPECT_EQ(readBytes(dir.file(name + ".dbk")), originals.at(name + ".dfm")) << name;
        EXPECT_EQ(readBytes(dir.file(name + ".pbk")), originals.at(name + ".pas")) << name;
    }
}
