// The counts a swap run gives: the completion line counts the forms and units written, a unit shared by two
// forms once and a file in which nothing was replaced not at all; a dry run gives the same line, and its
// report says that nothing was written.

#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

TEST(CliCounts, ASharedUnitCountsOnceAndADryRunReportsNothingWritten)
{
    struct Case {
        bool dryRun;
        const char* totals;
    };
    const Case cases[] = {
        {false, "\"filesWritten\": 3,\n    \"backupsWritten\": 3,"},
        {true, "\"filesWritten\": 0,\n    \"backupsWritten\": 0,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dryRun ? "dry run" : "run");
        TempDir dir;
        fs::create_directories(dir.path() / "s");
        // A.dfm and a.dfm share the unit A.pas; Still changes nowhere.
        const std::string form = "object A: TA\r\n  object B: TButton\r\n  end\r\nend\r\n";
        writeBytes(dir.file("s/A.dfm"), form);
        writeBytes(dir.file("s/a.dfm"), form);
        writeBytes(dir.file("s/A.pas"), "unit A;\r\n  B: TButton;\r\n");
        writeBytes(dir.file("s/Still.dfm"), "object S: TS\r\nend\r\n");
        writeBytes(dir.file("s/Still.pas"), "unit S;\r\n");
        std::vector<std::string> args{"swap", "--no-uses", "--backup", "--pair", "TButton=TBitBtn", "--report", "r.json"};
        if (c.dryRun)
            args.push_back("--dry-run");
        args.push_back("s");
        const auto run = runProgram(QUILLBOX_CLI_PROGRAM, args, dir.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("\nSwapped 3 times in 3 file(s).\n"), std::string::npos) << run.out;
        const std::string report = readBytes(dir.file("r.json"));
        EXPECT_NE(report.find(c.totals), std::string::npos) << report;
        EXPECT_EQ(fs::exists(dir.file("s/A.dbk")), !c.dryRun);
        EXPECT_FALSE(fs::exists(dir.file("s/Still.dbk")));
    }
}

TEST(CliCounts, SourcesAreSwappedOnceAndCountedInTheTotals)
{
    TempDir dir;
    fs::create_directories(dir.path() / "p/lib");
    writeBytes(dir.file("p/Main.dfm"), "object A: TA\r\n  object B: TButton\r\n  end\r\nend\r\n");
    writeBytes(dir.file("p/Main.pas"), "unit Main;\r\n  B: TButton;\r\n");
    writeBytes(dir.file("p/lib/Maker.pas"), "unit Maker;\n  X: TButton;\n  Y: TButton;\n");
    writeBytes(dir.file("p/P.dpr"), "program P;\nbegin TButton.Create(nil); end.\n");
    // The form's unit under a second name (a hard link), the folder given twice and its subfolder as well.
    fs::create_hard_link(dir.file("p/Main.pas"), dir.file("p/lib/MainToo.pas"));
    fs::create_hard_link(dir.file("p/lib/Maker.pas"), dir.file("p/lib/MakerToo.pas"));
    const auto run = runProgram(QUILLBOX_CLI_PROGRAM,
                                {"swap", "--no-uses", "--sources", "--backup", "--pair", "TButton=TBitBtn", "--report",
                                 "r.json", "p", "p", "p/lib"},
                                dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    // The form 1, its unit 1, Maker 2, P.dpr 1: four files, five lines.
    EXPECT_NE(run.out.find("\nSwapped 5 times in 4 file(s).\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("File: p/lib/MainToo.pas"), std::string::npos) << run.out;
    // A source's second name is told as a form's unit's is.
    EXPECT_NE(run.out.find("Hard links: p/lib/Maker.pas has 2 names; the others keep the old content\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(readBytes(dir.file("p/lib/Maker.pas")), "unit Maker;\n  X: TBitBtn;\n  Y: TBitBtn;\n");
    EXPECT_EQ(readBytes(dir.file("p/Main.pbk")), "unit Main;\r\n  B: TButton;\r\n");
    // The second name keeps the old content, as a hard link of a form's unit does.
    EXPECT_EQ(readBytes(dir.file("p/lib/MainToo.pas")), "unit Main;\r\n  B: TButton;\r\n");
    EXPECT_FALSE(fs::exists(dir.file("p/lib/MainToo.pbk")));
    const std::string report = readBytes(dir.file("r.json"));
    EXPECT_NE(report.find("\"filesWritten\": 4,\n    \"backupsWritten\": 4,\n    \"formChangedLines\": 1,\n"
                          "    \"unitChangedLines\": 1,\n    \"sourceChangedLines\": 3,\n    \"changedLines\": 5\n"),
              std::string::npos)
        << report;
    std::size_t listed = 0;
    for (auto at = report.find("\"path\": \"p/lib/Maker.pas\""); at != std::string::npos;
         at = report.find("\"path\": \"p/lib/Maker.pas\"", at + 1))
        ++listed;
    EXPECT_EQ(listed, 1u) << report;
    EXPECT_EQ(report.find("MainToo"), std::string::npos) << report;
}
