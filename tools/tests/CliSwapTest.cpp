/*
 * Calls cli::swap inside the test process and checks what it throws, returns, prints and leaves on
 * the disk. Form and unit pairs go into a temporary directory, swap runs on them with standard
 * output captured, and the files are then read back. Wrong arguments need no files, since they
 * must end in a UsageError.
 */
#include "Cli.h"
#include "base/Error.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::readBytes;

namespace {

// The form holds one TButton whatever the caller passes, so a TButton pair counts one replacement
// there and the rest of a total comes from the unit text.
std::string writeForm(const TempDir& dir, std::string_view name, std::string_view unit)
{
    return testsupport::writeFormPair(dir.file(name),
                                      "object fmMain: TfmMain\r\n"
                                      "  object Button1: TButton\r\n"
                                      "  end\r\n"
                                      "end\r\n",
                                      unit);
}

} // namespace

TEST(CliSwap, WrongArgumentsAreUsageErrors)
{
    // In order: nothing at all, no form, no pair, no value after --pair, no equals sign, an empty
    // old name, two equals signs, and an option that is only nearly --backup.
    const cli::Arguments cases[] = {
        {},
        {"--pair", "TButton=TBitBtn"},
        {"X.DFM"},
        {"--pair"},
        {"--pair", "TButton", "X.DFM"},
        {"--pair", "=TBitBtn", "X.DFM"},
        {"--pair", "Fmt=a=b", "X.DFM"},
        {"--pair", "TButton=TBitBtn", "--backups", "X.DFM"},
    };
    for (const auto& args : cases)
        EXPECT_THROW(cli::swap(args), cli::UsageError) << ::testing::PrintToString(args);
}

TEST(CliSwap, PrintsEveryReportAndTheCompletionLine)
{
    TempDir dir;
    const auto first = writeForm(dir, "A", "B: TButton;\nFmt\n");
    const auto second = writeForm(dir, "B", "x\n");
    ::testing::internal::CaptureStdout();
    // Totals run on across files: form A gives 1, its unit adds TButton and Fmt for 3, form B
    // makes 4 and its unit adds none. Three files changed.
    const int status = cli::swap({"--pair", "TButton=TBitBtn", "--pair", "Fmt = TFmt", "--backup", first,
                                  second});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    // The second unit has nothing to replace: it is neither written nor backed up, and not counted.
    EXPECT_EQ(out, "File: " + first + "\n"
                   "Status: Reading files..\n"
                   "Status: Parsing DFM..\n"
                   "Total: 1\n"
                   "Status: Parsing PAS..\n"
                   "Total: 3\n"
                   "Status: Backing Up..\n"
                   "Status: Saving Files..\n"
                   "File: " + second + "\n"
                   "Status: Reading files..\n"
                   "Status: Parsing DFM..\n"
                   "Total: 4\n"
                   "Status: Parsing PAS..\n"
                   "Total: 4\n"
                   "Status: Backing Up..\n"
                   "Status: Saving Files..\n"
                   "Swapped 4 times in 3 file(s).\n");
    // Blanks around the names are dropped; the unit keeps its LF breaks.
    EXPECT_EQ(readBytes(dir.file("A.pas")), "B: TBitBtn;\nTFmt\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("B.DBK")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("B.pbk")));
    EXPECT_EQ(readBytes(dir.file("B.pas")), "x\n");
}

TEST(CliSwap, EngineErrorsPropagate)
{
    TempDir dir;
    const auto form = writeForm(dir, "A", "");
    // The form stays readable, so the run gets as far as opening the unit before it fails.
    std::filesystem::remove(dir.file("A.pas"));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(testsupport::messageOf([&] { cli::swap({"--pair", "TButton=TBitBtn", form}); }),
              "Cannot open file " + dir.file("A.pas"));
    ::testing::internal::GetCapturedStdout();
}
