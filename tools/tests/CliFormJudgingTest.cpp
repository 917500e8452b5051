// What the conversion commands make of inputs the form designer would not give them back: a file that is no
// form (judged by its head before it is read), text after the root object, values whose code the designer's
// text cannot keep.

#include "Cli.h"

#include "ChildProcess.h"
#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillbox::cli {
namespace {

using namespace testsupport;

// A large file of zeros is refused by its head, without being read: in a process that could not hold it.
TEST(CliFormJudging, AFileThatStartsLikeNoFormIsRefusedBeforeItIsRead)
{
    TempDir dir;
    const std::string zeros = dir.file("Zeros.dfm");
    writeBytes(zeros, "");
    std::filesystem::resize_file(zeros, std::uintmax_t{1} << 30);  // sparse: no disk space
    const auto outcome = runInCappedChild(std::size_t{256} << 20, [&] {
        std::string messages;
        for (const auto& run : {+[](const std::string& p) { return toText({p}); },
                                +[](const std::string& p) { return toForm({p, p + ".out"}); }})
            messages += messageOf([&] { run(zeros); }) + "\n";
        return messages;
    });
    EXPECT_EQ(outcome.output, "Invalid stream format\nInvalid stream format\n");
    EXPECT_FALSE(std::filesystem::exists(zeros + ".out"));
}

const std::string twoObjects = "object Form1: TForm1\r\n  Left = 8\r\nend\r\nobject Form2: TForm2\r\nend\r\n";

TEST(CliFormJudging, ToFormAndConvertRefuseTextAfterTheRootObject)
{
    TempDir dir;
    const std::string text = dir.file("Two.dfm");
    writeBytes(text, twoObjects);
    EXPECT_EQ(messageOf([&] { toForm({text, dir.file("OUT.DFM")}); }),
              "Text after the end of the root object on line 4");
    EXPECT_FALSE(std::filesystem::exists(dir.file("OUT.DFM")));
    const ProgramRun run = runCaptured([&] { return convertFormat({"--to", "binary", text}); });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, text + ": Text after the end of the root object on line 4\n");
    EXPECT_EQ(readBytes(text), twoObjects);
    // Blank lines after the end are no text.
    writeBytes(text, "object Form1: TForm1\r\nend\r\n\r\n  \r\n");
    EXPECT_EQ(toForm({text, dir.file("OUT.DFM")}), 0);
    EXPECT_EQ(readBytes(dir.file("OUT.DFM")), textToForm("object Form1: TForm1\r\nend"));
}

TEST(CliFormJudging, ConvertToTextWritesTheDesignersOwnTextAndSaysWhatItCannotKeep)
{
    TempDir dir;
    // A UTF-8 string (code 20) and an empty wide string (code 18), as the later designer stores them.
    const std::string utf8 = textToForm("object Form1: TForm1\r\n  Hint = U'caf'#233\r\n  Caption = W''\r\nend\r\n");
    const std::string plain = textToForm("object Form1: TForm1\r\n  Hint = 'caf'#233\r\n  Wide = W'x'\r\nend\r\n");
    const std::string kept = dir.file("Kept.dfm");
    const std::string lost = dir.file("Lost.dfm");
    writeBytes(kept, plain);
    writeBytes(lost, utf8);
    const ProgramRun run = runCaptured([&] { return convertFormat({"--to", "text", lost, kept}); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, lost + ": the text does not keep every value's code: converted back, it gives another "
                              "binary form\n");
    EXPECT_EQ(readBytes(lost), "object Form1: TForm1\r\n  Hint = 'caf'#233\r\n  Caption = ''\r\nend\r\n");
    EXPECT_EQ(textToForm(readBytes(kept)), plain);
    // to-text keeps the letters that give the codes back.
    writeBytes(lost, utf8);
    EXPECT_EQ(runCaptured([&] { return toText({lost}); }).out,
              "object Form1: TForm1\r\n  Hint = U'caf'#233\r\n  Caption = W''\r\nend\r\n");
}

} // namespace
} // namespace quillbox::cli
