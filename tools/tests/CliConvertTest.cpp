/*
 * Converts a small form between text and binary with toForm and toText, through files and to
 * standard output, and checks that failures do not touch an existing output. Called directly like
 * this, the commands report a failure by throwing, so the tests look at the message or the
 * exception type and not at a status.
 */
#include "Cli.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace quillbox::cli {
namespace {

using namespace testsupport;

const std::string text = "object fmMain: TfmMain\r\n  Left = 218\r\nend\r\n";

TEST(CliConvert, BothDirectionsThroughFiles)
{
    TempDir dir;
    writeBytes(dir.file("in.txt"), text);
    EXPECT_EQ(toForm({dir.file("in.txt"), dir.file("MAIN.DFM")}), 0);
    EXPECT_EQ(readBytes(dir.file("MAIN.DFM")), textToForm(text));
    EXPECT_EQ(toText({dir.file("MAIN.DFM"), dir.file("out.txt")}), 0);
    EXPECT_EQ(readBytes(dir.file("out.txt")), text);
}

TEST(CliConvert, ToTextWithoutOutputWritesStandardOutput)
{
    TempDir dir;
    writeBytes(dir.file("MAIN.DFM"), textToForm(text));
    // Capturing has to begin before the call, and reading the captured text ends it.
    testing::internal::CaptureStdout();
    const int status = toText({dir.file("MAIN.DFM")});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    EXPECT_EQ(status, 0);
}

TEST(CliConvert, FailuresLeaveTheOutputUntouched)
{
    TempDir dir;
    writeBytes(dir.file("bad.txt"), "object A: TA\r\n  Left 5\r\nend\r\n");
    writeBytes(dir.file("OUT.DFM"), "old");
    EXPECT_EQ(messageOf([&] { toForm({dir.file("bad.txt"), dir.file("OUT.DFM")}); }), "''='' expected on line 2");
    writeBytes(dir.file("unit.pas"), "unit A;\r\n");
    EXPECT_EQ(messageOf([&] { toText({dir.file("unit.pas"), dir.file("OUT.DFM")}); }), "Invalid stream format");
    EXPECT_EQ(messageOf([&] { toText({dir.file("none.dfm")}); }), "Cannot open file " + dir.file("none.dfm"));
    // One check after all the failures covers both commands that were given OUT.DFM.
    EXPECT_EQ(readBytes(dir.file("OUT.DFM")), "old");
}

TEST(CliConvert, WrongArgumentsAreUsageErrors)
{
    // toText refuses none or three arguments, its output being optional; toForm refuses one as
    // well, as it needs both names.
    EXPECT_THROW(toText({}), UsageError);
    EXPECT_THROW(toText({"a", "b", "c"}), UsageError);
    EXPECT_THROW(toForm({"a"}), UsageError);
    EXPECT_THROW(toForm({"a", "b", "c"}), UsageError);
}

} // namespace
} // namespace quillbox::cli
