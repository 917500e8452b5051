/*
 * Runs the swap command on a folder where two files would get the same backup name, and checks
 * both outcomes. With plain --backup the run must fail and change neither file; with
 * --backup=numbered it must succeed and keep both originals. The two runs of a case use one folder
 * in turn, so the second relies on the first having left the files alone.
 */
#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view buttonForm = "object fmMain: TfmMain\r\n  object Button1: TButton\r\n  end\r\nend\r\n";

// The name in the comment makes the bytes of differently named sources differ, so a backup holding
// the wrong file's content shows up. TButton gives the swap something to replace.
std::string sourceNamed(const std::string& name)
{
    return "program P; { " + name + " }\nbegin\n  TButton.Create(nil);\nend.\n";
}

} // namespace

TEST(CliBackupClash, TwoFilesOfTheRunWithOneBackupAreRefusedAndNumberedKeepsBoth)
{
    struct Case {
        const char* kind;
        std::vector<std::string> sources;  // below p/, beside p/Main.dfm and p/Main.pas
        std::string first, second, backup;
    };
    const Case cases[] = {
        {"a program beside the form", {"Main.dpr"}, "p/Main.dfm", "p/Main.dpr", "p/Main.dbk"},
        {"a program and a package", {"Tools.dpk", "Tools.dpr"}, "p/Tools.dpk", "p/Tools.dpr", "p/Tools.dbk"},
        {"a Free Pascal unit beside the form's unit", {"Main.pp"}, "p/Main.pas", "p/Main.pp", "p/Main.pbk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        fs::create_directories(dir.file("p"));
        writeBytes(dir.file("p/Main.dfm"), textToForm(buttonForm));
        writeBytes(dir.file("p/Main.pas"), sourceNamed("Main.pas"));
        for (const auto& source : c.sources)
            writeBytes(dir.file("p/" + source), sourceNamed(source));
        const std::string firstOriginal = readBytes(dir.file(c.first));
        const std::string secondOriginal = readBytes(dir.file(c.second));

        const auto refused = runCli({"swap", "--quiet", "--sources", "--backup", "--pair", "TButton=TBitBtn", "p"}, dir);
        EXPECT_EQ(refused.status, 1);
        // Told as every failure is, after a file of the run the message names.
        const std::string message = "Files " + c.first + " and " + c.second + " would both be backed up as " +
                                    c.backup + " (--backup=numbered keeps both)\n";
        // Which of the three names leads the message is left open, but the rest must match to the
        // last byte, the two files in the order of the case.
        const bool namedAfterOne = refused.err == c.first + ": " + message || refused.err == c.second + ": " + message ||
                                   refused.err == c.backup + ": " + message;
        EXPECT_TRUE(namedAfterOne) << refused.err;
        EXPECT_EQ(readBytes(dir.file(c.first)), firstOriginal);
        EXPECT_EQ(readBytes(dir.file(c.second)), secondOriginal);
        EXPECT_FALSE(fs::exists(dir.file(c.backup)));

        const auto numbered = runCli(
            {"swap", "--quiet", "--sources", "--backup=numbered", "--pair", "TButton=TBitBtn", "p"}, dir);
        EXPECT_EQ(numbered.status, 0) << numbered.err;
        // The numbers follow the order of first and second: in the first case .~1~ holds Main.dfm
        // and .~2~ holds Main.dpr.
        EXPECT_EQ(readBytes(dir.file(c.backup + ".~1~")), firstOriginal);
        EXPECT_EQ(readBytes(dir.file(c.backup + ".~2~")), secondOriginal);
    }
}
