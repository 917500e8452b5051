// Conversions of large forms, whose output goes into the new file as it is made: a failure found after part of
// it went (a bad value near the end, text after the root object) leaves the old file byte for byte and no new
// file behind, and the text that convert --to text checks reads back as before.

#include "Cli.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "form/Conversions.h"

#include "FormBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace quillbox::cli {
namespace {

using namespace testsupport;

// A form of about 3 MiB (a binary block of dataBytes, then objects), and its text.
std::string largeForm(const std::string& lastValue = trueValue, std::size_t dataBytes = 3u << 20)
{
    std::string data;
    for (std::size_t k = 0; k < dataBytes; ++k)
        data += static_cast<char>(k * 13 + 5);
    std::string children;
    for (int k = 0; k < 200; ++k)
        children += object("TLabel", "Label" + std::to_string(k), prop("Visible", k == 199 ? lastValue : trueValue));
    return formFile(object("TForm1", "Form1", prop("Picture.Data", binary(data)), children));
}

// text with a line put before its last "end".
std::string beforeLastEnd(const std::string& text, const std::string& line)
{
    const std::size_t lastEnd = text.rfind("end\r\n");
    return text.substr(0, lastEnd) + line + text.substr(lastEnd);
}

struct Captured {
    int status;
    std::string err;
};

// The command's status and standard error; its standard output is dropped unless the caller captures it.
Captured run(const std::function<int()>& command, bool dropOutput = true)
{
    if (dropOutput)
        testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = 1;
    try {
        status = command();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::fflush(stdout);
    if (dropOutput)
        testing::internal::GetCapturedStdout();
    return {status, testing::internal::GetCapturedStderr()};
}

TEST(CliConvertAsMade, AFailureAfterPartOfTheOutputWentLeavesTheOldFile)
{
    const std::string text = formToText(largeForm());
    const std::string badForm = largeForm("\x7F");  // no value code
    const std::string badText = beforeLastEnd(text, "    Top = %\r\n");
    const std::string twoRoots = text + "object Form2: TForm2\r\nend\r\n";
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    struct Case {
        const char* what;
        std::string input;
        std::function<int(const std::string& in, const std::string& out)> command;  // out: the file that stays
        bool inPlace;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"to-form, a bad value near the end", badText,
         [](const std::string& in, const std::string& out) { return toForm({in, out}); }, false,
         "OBJECT expected on line " + std::to_string(lines)},
        {"to-form, text after the root object", twoRoots,
         [](const std::string& in, const std::string& out) { return toForm({in, out}); }, false,
         "Text after the end of the root object on line " + std::to_string(lines + 1)},
        {"to-text, a bad value code near the end", badForm,
         [](const std::string& in, const std::string& out) { return toText({in, out}); }, false,
         "Unsupported property value type 127"},
        {"convert --to binary, a bad value near the end", badText,
         [](const std::string& in, const std::string&) { return convertFormat({"--to", "binary", in}); }, true,
         "OBJECT expected on line " + std::to_string(lines)},
        {"convert --to text, a bad value code near the end", badForm,
         [](const std::string& in, const std::string&) { return convertFormat({"--to", "text", in}); }, true,
         "Unsupported property value type 127"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string in = dir.file("In.dfm");
        const std::string out = dir.file("Out.dfm");
        writeBytes(in, c.input);
        writeBytes(out, "the old output");
        const Captured result = run([&] { return c.command(in, out); });
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(readBytes(in) == c.input);
        EXPECT_EQ(readBytes(out), "the old output");
        EXPECT_EQ(entriesIn(dir.path()), 2u);
    }
}

TEST(CliConvertAsMade, LargeFormsConvertBothWaysAsWhole)
{
    TempDir dir;
    const std::string form = largeForm();
    const std::string text = formToText(form);
    writeBytes(dir.file("In.dfm"), form);
    ASSERT_EQ(toText({dir.file("In.dfm"), dir.file("Out.txt")}), 0);
    EXPECT_TRUE(readBytes(dir.file("Out.txt")) == text);
    ASSERT_EQ(toForm({dir.file("Out.txt"), dir.file("Back.dfm")}), 0);
    EXPECT_TRUE(readBytes(dir.file("Back.dfm")) == form);
    // The designer's text of a form it keeps whole: no word of codes not kept.
    const Captured toDesigners = run([&] { return convertFormat({"--to", "text", dir.file("Back.dfm")}); });
    EXPECT_EQ(toDesigners.status, 0);
    EXPECT_EQ(toDesigners.err, "");
    std::string designers;
    ConvertFormToDesignerText(form, designers, Notations::DesignersOwn);
    EXPECT_TRUE(readBytes(dir.file("Back.dfm")) == designers);
    const Captured toBinary = run([&] { return convertFormat({"--to", "binary", dir.file("Back.dfm")}); });
    EXPECT_EQ(toBinary.status, 0);
    EXPECT_TRUE(readBytes(dir.file("Back.dfm")) == form);
    // One whose last value the designer's text cannot keep is said so of, however far from the start.
    const std::string utf8Last = largeForm(std::string("\x14\x03\0\0\0caf", 8));
    writeBytes(dir.file("Utf8.dfm"), utf8Last);
    const Captured lost = run([&] { return convertFormat({"--to", "text", dir.file("Utf8.dfm")}); });
    EXPECT_EQ(lost.status, 0);
    EXPECT_NE(lost.err.find("the text does not keep every value's code"), std::string::npos) << lost.err;
    EXPECT_EQ(entriesIn(dir.path()), 4u);
}

// convert --to binary reads a text in chunks where its first bytes show it is one, and whole where its first
// word reaches past them: the same form either way.
TEST(CliConvertAsMade, ATextConvertsToBinaryWhereverItsFirstWordEnds)
{
    const std::string form = largeForm();
    const std::string text = formToText(form);
    for (const std::size_t blanks : {std::size_t{0}, std::size_t{4090}, std::size_t{4093}, std::size_t{5000}}) {
        SCOPED_TRACE(blanks);
        TempDir dir;
        const std::string path = dir.file("In.dfm");
        writeBytes(path, std::string(blanks, '\n') + text);  // blank lines
        const Captured result = run([&] { return convertFormat({"--to", "binary", path}); });
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(readBytes(path) == form);
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }
}

// Standard output (and an OUT that is a device or a descriptor) cannot be taken back: it gets the text only once
// the whole text is known to convert, also where the text is too large to be held for that.
TEST(CliConvertAsMade, StandardOutputGetsNothingOfAFormThatFailsAndAllOfOneThatConverts)
{
    TempDir dir;
    constexpr std::size_t beyondHeld = 5u << 20;  // a text of over 10 MiB
    const std::string form = largeForm(trueValue, beyondHeld);
    const std::string text = formToText(form);
    writeBytes(dir.file("Good.dfm"), form);
    writeBytes(dir.file("Bad.dfm"), largeForm("\x7F", beyondHeld));
    writeBytes(dir.file("Small.dfm"), largeForm("\x7F", 1000));
    writeBytes(dir.file("Good.txt"), text);
    struct Case {
        const char* what;
        Arguments toText;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"a large form", {dir.file("Good.dfm")}, 0, text},
        {"a large form failing near the end", {dir.file("Bad.dfm")}, 1, ""},
        {"a small form failing near the end", {dir.file("Small.dfm")}, 1, ""},
        {"a text form as it stands", {dir.file("Good.txt")}, 0, text},
#ifndef _WIN32
        {"a large form into /dev/stdout", {dir.file("Good.dfm"), "/dev/stdout"}, 0, text},
        {"a large form failing near the end into /dev/stdout", {dir.file("Bad.dfm"), "/dev/stdout"}, 1, ""},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        const Captured result = run([&] { return toText(c.toText); }, false);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(out == c.out) << out.size() << " bytes";
    }
#ifndef _WIN32
    // The binary form's counts (the resource header's size) are patched into bytes that have long gone on.
    testing::internal::CaptureStdout();
    const Captured back = run([&] { return toForm({dir.file("Good.txt"), "/dev/stdout"}); }, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(out == form) << out.size() << " bytes";
#endif
    EXPECT_EQ(entriesIn(dir.path()), 4u);
}

// The text to-form reads in chunks, changed by another program once the output was begun: nothing of old and
// new bytes mixed is kept, and the output stays as it was.
enum class Change { Truncated, Extended, RewrittenInPlace };
Change changeMade;
std::string changedPath;

void changeTheInput(ReplaceStep step, const std::string&)
{
    if (step != ReplaceStep::Write)
        return;
    const auto written = std::filesystem::last_write_time(changedPath);
    const auto size = std::filesystem::file_size(changedPath);
    switch (changeMade) {
    case Change::Truncated:
        std::filesystem::resize_file(changedPath, size / 2);
        break;
    case Change::Extended:
        std::filesystem::resize_file(changedPath, size + 100);
        break;
    case Change::RewrittenInPlace:
        writeBytes(changedPath, readBytes(changedPath));
        break;
    }
    // A later time whatever the clock's grain.
    std::filesystem::last_write_time(changedPath, written + std::chrono::seconds(2));
}

TEST(CliConvertAsMade, AnInputChangedWhileToFormReadsItFailsAndLeavesTheOutput)
{
    QUILLBOX_SKIP_ON_WINDOWS("a file being read cannot be written by another program there");
    const std::string text = formToText(largeForm());
    for (const Change change : {Change::Truncated, Change::Extended, Change::RewrittenInPlace}) {
        SCOPED_TRACE(static_cast<int>(change));
        TempDir dir;
        changedPath = dir.file("In.txt");
        changeMade = change;
        writeBytes(changedPath, text);
        writeBytes(dir.file("Out.dfm"), "the old output");
        setReplaceStepHook(changeTheInput);
        const Captured result = run([&] { return toForm({changedPath, dir.file("Out.dfm")}); });
        setReplaceStepHook(nullptr);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "File " + changedPath + " was changed during the conversion\n");
        EXPECT_EQ(readBytes(dir.file("Out.dfm")), "the old output");
        EXPECT_EQ(entriesIn(dir.path()), 2u);
    }
}

} // namespace
} // namespace quillbox::cli
