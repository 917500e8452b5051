/*
 * Checks how the form commands treat forms that may be text or binary already. toText and toForm
 * are called on single files, while convertFormat rewrites its files in place, passes over those
 * already in the wanted format and goes on after one that fails. Results are compared with what
 * textToForm makes of the same text in memory. One test edits the file in the middle of a
 * conversion through the replace step hook, which shares its path with the test in a global.
 */
#include "Cli.h"

#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "files/FileIo.h"

#include <filesystem>

#include <sys/stat.h>

namespace quillbox::cli {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The file another program edits while the conversion runs, and what it writes.
std::string editedPath;
const std::string editedText = "object Form1: TForm1\n  Left = 9\nend\n";

// Writes the edit at the Create step and then clears the path, so a later Create step does not
// write it again. With an empty path the hook does nothing.
void editWhileConverting(ReplaceStep step, const std::string&)
{
    if (step == ReplaceStep::Create && !editedPath.empty()) {
        writeBytes(editedPath, editedText);
        editedPath.clear();
    }
}

// A text form as the designer writes it, with LF breaks and an 8-bit caption.
const std::string designerText = "object Form1: TForm1\n"
                                 "  Caption = 'caf\xE9'\n"
                                 "  object Button1: TButton\n"
                                 "    Left = 8\n"
                                 "  end\n"
                                 "end\n";

TEST(CliTextForms, ToTextGivesATextFormAsItStands)
{
    TempDir dir;
    // A UTF-8 byte order mark in front has to come out too, since the text is passed on byte for
    // byte.
    const std::string withMark = "\xEF\xBB\xBF" + designerText;
    // git shows even a form that no longer reads as it stands.
    const std::string broken = "object Form1: TForm1\r\n  Left 8\r\nend";
    for (const std::string& text : {designerText, withMark, broken}) {
        writeBytes(dir.file("Form1.dfm"), text);
        EXPECT_EQ(runCaptured([&] { return toText({dir.file("Form1.dfm")}); }).out, text);
        EXPECT_EQ(toText({dir.file("Form1.dfm"), dir.file("out.txt")}), 0);
        EXPECT_EQ(readBytes(dir.file("out.txt")), text);
    }
}

TEST(CliTextForms, ToFormReadsATextFormFile)
{
    TempDir dir;
    writeBytes(dir.file("Form1.dfm"), designerText);
    EXPECT_EQ(toForm({dir.file("Form1.dfm"), dir.file("FORM1.DFM")}), 0);
    // The LF breaks and the 8-bit byte of the input must give the same form as the conversion in
    // memory.
    EXPECT_EQ(readBytes(dir.file("FORM1.DFM")), textToForm(designerText));
}

// Gives each test a binary and a text file of the same form. dir has to stay the first member:
// members are initialised in the order they are declared, and both paths are built from it.
class CliConvertFormat : public ::testing::Test {
protected:
    TempDir dir;
    std::string binary = dir.file("BIN.DFM");
    std::string text = dir.file("Text.dfm");
    std::string binaryBytes = textToForm(designerText);

    void SetUp() override
    {
        writeBytes(binary, binaryBytes);
        writeBytes(text, designerText);
    }
};

TEST_F(CliConvertFormat, ToTextConvertsBinaryFormsAndLeavesTextForms)
{
    const ProgramRun run = runCaptured([&] { return convertFormat({"--to", "text", binary, text}); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, binary + ": converted to text\n1 converted to text, 1 already text\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readBytes(text), designerText);
    const std::string converted = readBytes(binary);
    // The input had LF breaks, but text made from a binary form has CR LF: the 20 characters of
    // the first line and its two break bytes make the 22 compared here.
    EXPECT_EQ(converted.substr(0, 22), "object Form1: TForm1\r\n");
    EXPECT_EQ(textToForm(converted), binaryBytes);
}

TEST_F(CliConvertFormat, ToBinaryConvertsTextFormsAndLeavesBinaryForms)
{
    const ProgramRun run = runCaptured([&] { return convertFormat({"--to=binary", text, binary}); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, text + ": converted to binary\n1 converted to binary, 1 already binary\n");
    EXPECT_EQ(readBytes(text), binaryBytes);
    EXPECT_EQ(readBytes(binary), binaryBytes);
}

TEST_F(CliConvertFormat, BinaryAndTextFormsOfOneFormGiveTheSameBinary)
{
    // Turns the binary file into text with CR LF breaks first, so the next call converts two texts
    // that differ in their breaks and must still give equal bytes.
    runCaptured([&] { return convertFormat({"--to", "text", binary}); });
    runCaptured([&] { return convertFormat({"--to", "binary", binary, text}); });
    EXPECT_EQ(readBytes(binary), binaryBytes);
    EXPECT_EQ(readBytes(text), binaryBytes);
}

TEST_F(CliConvertFormat, AFormThatDoesNotConvertIsNamedAndLeftWhileTheOthersGoOn)
{
    const std::string bad = dir.file("Bad.dfm");
    writeBytes(bad, "object Form1: TForm1\n  Left 8\nend\n");
    const std::string missing = dir.file("None.dfm");
    const std::string unit = dir.file("Unit1.pas");
    writeBytes(unit, "unit Unit1;\r\n");
    // The three bad files come before the good one, so text is converted only if the run goes on
    // after each failure. The messages are expected in the order of the arguments.
    const ProgramRun run = runCaptured([&] { return convertFormat({"--to", "binary", bad, missing, unit, text}); });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, bad + ": ''='' expected on line 2\n" + missing + ": No such file or directory\n" + unit
                           + ": Invalid stream format\n");
    EXPECT_EQ(run.out, text + ": converted to binary\n1 converted to binary, 0 already binary, 3 failed\n");
    EXPECT_EQ(readBytes(bad), "object Form1: TForm1\n  Left 8\nend\n");
    EXPECT_EQ(readBytes(unit), "unit Unit1;\r\n");
    EXPECT_EQ(readBytes(text), binaryBytes);
    // The two files of the fixture, Bad.dfm and Unit1.pas: nothing was created for the missing
    // name and no temporary file stayed behind.
    EXPECT_EQ(entriesIn(dir.path()), 4u);
}

TEST_F(CliConvertFormat, AFolderIsNamedAsOneAndAReadOnlyFileThatNeedsNoWriteIsLeftAlone)
{
    fs::create_directory(dir.file("Forms"));
    ::chmod(text.c_str(), 0444);
    // The status of 1 comes from the folder alone; the read-only text form counts as already text
    // and adds no failure.
    const ProgramRun run = runCaptured([&] { return convertFormat({"--to", "text", dir.file("Forms"), text}); });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, dir.file("Forms") + ": a folder\n");
    EXPECT_EQ(run.out, "0 converted to text, 1 already text, 1 failed\n");
    // One that needs the write says which file and why.
    const ProgramRun write = runCaptured([&] { return convertFormat({"--to", "binary", text}); });
    EXPECT_EQ(write.status, 1);
    EXPECT_EQ(write.err, text + ": Cannot create file " + text + "\n");
}

TEST_F(CliConvertFormat, AnEditMadeWhileTheFileIsConvertedIsKept)
{
    // The path is set before the hook is installed, because the hook acts only on a path that is
    // not empty. The hook is taken out again after the run so that it does not reach into other
    // tests.
    editedPath = text;
    setReplaceStepHook(editWhileConverting);
    const ProgramRun run = runCaptured([&] { return convertFormat({"--to", "binary", text}); });
    setReplaceStepHook(nullptr);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, text + ": File " + text + " was changed during the conversion\n");
    // The other program's text must survive whole: the conversion gives up instead of putting its
    // result over the edit.
    EXPECT_EQ(readBytes(text), editedText);
}

TEST(CliConvertFormatArguments, WrongArgumentsAreUsageErrors)
{
    // Each says which argument is wrong and why.
    const std::pair<Arguments, std::string> said[] = {
        {{"--to", "txt", "A.DFM"}, "--to wants text or binary, not 'txt'"},
        {{"A.DFM"}, "--to text or --to binary not given"},
        {{"--to", "text"}, "no form files given"},
        {{"--to", "text", "--to=binary", "A.DFM"}, "--to given more than once"},
        {{"--backup", "--to", "text", "A.DFM"}, "unknown option '--backup'"},
        {{"A.DFM", "--to"}, "option --to needs a value (text|binary)"},
    };
    for (const auto& [args, problem] : said) {
        try {
            convertFormat(args);
            // Reached only when convertFormat returns without throwing, which would otherwise let
            // a wrong argument list pass unnoticed.
            ADD_FAILURE() << problem;
        } catch (const UsageError& e) {
            EXPECT_EQ(e.problem, problem);
        }
    }
    EXPECT_THROW(convertFormat({}), UsageError);
    EXPECT_THROW(convertFormat({"A.DFM"}), UsageError);
    EXPECT_THROW(convertFormat({"--to", "text"}), UsageError);
    EXPECT_THROW(convertFormat({"--to", "json", "A.DFM"}), UsageError);
    EXPECT_THROW(convertFormat({"--to", "text", "--to", "binary", "A.DFM"}), UsageError);
    EXPECT_THROW(convertFormat({"--backup", "--to", "text", "A.DFM"}), UsageError);
    EXPECT_THROW(convertFormat({"A.DFM", "--to"}), UsageError);
}

} // namespace
} // namespace quillbox::cli
