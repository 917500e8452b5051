/*
 * Exercises text form files at two levels: first the recognition, splitting and joining of their
 * bytes, then whole swaps on files in a temporary folder. Splitting yields a byte order mark, the
 * lines and one break per line, and joining puts these together again, which is what lets a swap
 * change a name without touching the bytes around it. The swap tests write a form and its unit,
 * run SwapFiles on the form's path, then compare the bytes on disk with the expected ones. Failed
 * swaps are checked for their message and for a folder that holds nothing new.
 */
#include "swap/SwapFiles.h"
#include "TestSupport.h"
#include "form/FormFile.h"
#include "units/UnitPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::entriesIn;
using quillbox::testsupport::messageOf;
using quillbox::testsupport::readBytes;
using quillbox::testsupport::textToForm;
using quillbox::testsupport::writeBytes;
namespace fs = std::filesystem;

namespace {

TEST(TextFormFile, TellsTextFormsFromBinaryOnes)
{
    struct Case {
        std::string_view bytes;
        bool text;
    };
    // The first word decides, in either case, after an optional byte order mark and any blanks or
    // line breaks. It must be a whole word: "objects" and "obj" both fail. A mark with nothing
    // after it is no text form, and neither are mark bytes in the wrong order.
    const Case cases[] = {
        {"object Form1: TForm1\r\nend\r\n", true},
        {"OBJECT Form1: TForm1", true},
        {"Inherited Form2: TForm2", true},
        {"inline Frame1: TFrame1", true},
        {"\xEF\xBB\xBF" "object Form1: TForm1", true},
        {"\xEF\xBB\xBF \r\n\t object Form1: TForm1", true},
        {"\n\nobject", true},
        {"objects Form1: TForm1", false},
        {"obj Form1: TForm1", false},
        {"end", false},
        {"unit Main;", false},
        {"", false},
        {"   ", false},
        {"\xEF\xBB\xBF", false},
        {"\xFF\x0A\x00TFORM1", false},
        {"TPF0", false},
        {"\xBB\xEF" "object", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTextForm(c.bytes), c.text) << testing::PrintToString(std::string(c.bytes));
    // The same form converted to binary must not be taken for text, although it came from a text
    // that is.
    EXPECT_FALSE(isTextForm(textToForm("object Form1: TForm1\r\nend\r\n")));
}

TEST(TextFormFile, LayoutSplitsIntoLinesAndJoinsBackByteForByte)
{
    struct Case {
        std::string_view name;
        std::string_view bytes;
        Lines lines;
    };
    // CR LF counts as one break, a lone CR or LF as one each, so "\r\r\n" ends two lines, the
    // second of them empty. A break at the very end opens no further line: "end\r\n" gives just
    // "end", while "end\r\r" gives "end" and one empty line.
    const std::vector<Case> cases = {
        {"CR LF", "object A: TA\r\n  Left = 1\r\nend\r\n", {"object A: TA", "  Left = 1", "end"}},
        {"LF", "object A: TA\n  Left = 1\nend\n", {"object A: TA", "  Left = 1", "end"}},
        {"CR", "object A: TA\r  Left = 1\rend\r", {"object A: TA", "  Left = 1", "end"}},
        {"mixed", "object A: TA\r\n  Left = 1\n\r\n  Top = 2\rend\n", {"object A: TA", "  Left = 1", "", "  Top = 2", "end"}},
        {"LF lines, then lone CRs", "object A: TA\n  Left = 1\n  Top = 2\rend\r\r", {"object A: TA", "  Left = 1", "  Top = 2", "end", ""}},
        {"CR CR LF", "object A: TA\r\r\nend\r\n", {"object A: TA", "", "end"}},
        {"no last break", "object A: TA\r\nend", {"object A: TA", "end"}},
        {"byte order mark", "\xEF\xBB\xBFobject A: TA\r\nend\r\n", {"object A: TA", "end"}},
        {"8-bit bytes", "object A: TA\r\n  Caption = 'caf\xE9 \x80\xFF'\r\nend\r\n",
         {"object A: TA", "  Caption = 'caf\xE9 \x80\xFF'", "end"}},
        {"UTF-8", "object A: TA\n  Caption = 'gr\xC3\xBC\xC3\x9F'\nend\n", {"object A: TA", "  Caption = 'gr\xC3\xBC\xC3\x9F'", "end"}},
        {"indentation, blank and odd lines, trailing blanks",
         "object A: TA  \r\n\r\n\t  Left =   1 \r\n   \r\nend\r\n\r\n",
         {"object A: TA  ", "", "\t  Left =   1 ", "   ", "end", ""}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        const TextFormLayout layout = splitTextForm(c.bytes);
        EXPECT_EQ(layout.lines, c.lines) << c.name;
        // This holds for a text without a last break too: its last line still has an entry in
        // breaks, so both lists can be walked by one index.
        EXPECT_EQ(layout.breaks.size(), layout.lines.size()) << c.name;
        EXPECT_EQ(joinTextForm(layout), c.bytes) << c.name;
    }
    // The mark is held apart from the lines, so the first line starts with its keyword and joining
    // can still restore the mark.
    EXPECT_EQ(splitTextForm("\xEF\xBB\xBFobject").byteOrderMark, "\xEF\xBB\xBF");
}

TEST(TextFormFile, ReplacedLinesKeepTheirBreaks)
{
    TextFormLayout layout = splitTextForm("object A: TButton\n  object B: TButton\r\n  end\rend");
    layout.lines[0] = "object A: TBitBtn";
    layout.lines[1] = "  object B: TBitBtn";
    EXPECT_EQ(joinTextForm(layout), "object A: TBitBtn\n  object B: TBitBtn\r\n  end\rend");
    // A line added to the list ends with CR LF; the missing break of the last one stays missing.
    layout.lines.push_back("");
    // The fourth line, "end", has no break, so the empty fifth line follows it directly and its CR
    // LF appears right behind "end".
    EXPECT_EQ(joinTextForm(layout), "object A: TBitBtn\n  object B: TBitBtn\r\n  end\rend\r\n");
}

// Gives each test its own folder with the paths of one form and its unit. Only the form is passed
// to SwapFiles, yet the unit beside it is swapped as well, so both files must be written before
// swap is called.
class TextFormSwap : public ::testing::Test {
protected:
    using SilentProgress = testsupport::SilentProgress;

    // Must stay declared before form and unit: members are initialised in order of declaration,
    // and both paths are built from dir.
    TempDir dir;
    std::string form = dir.file("MAIN.DFM");
    std::string unit = dir.file("MAIN.pas");

    // The default unit holds a single TButton, which adds one to the count a TButton swap returns.
    void writePair(std::string_view formBytes, std::string_view unitBytes = "  Button1: TButton;\r\n")
    {
        writeBytes(form, formBytes);
        writeBytes(unit, unitBytes);
    }
    // Returns the replacements made in the form and the unit together.
    std::int64_t swap(const Lines& src, const Lines& dst, bool backups = false)
    {
        SilentProgress progress;
        return SwapFiles({form}, src, dst, backups, progress);
    }
    bool exists(std::string_view name) const { return fs::exists(dir.file(name)); }
};

// Forms as the designer writes them in several layouts; each must come back byte for byte, and with its class
// names replaced exactly where they stood.
TEST_F(TextFormSwap, KeepsEveryByteOutsideTheReplacedNames)
{
    // Each layout holds TButton exactly twice, once in the caption and once as a class, which the
    // count below relies on.
    const std::string_view layouts[] = {
        "object Form1: TForm1\r\n  Caption = 'TButton caf\xE9'\r\n  object Button1: TButton\r\n  end\r\nend\r\n",
        "object Form1: TForm1\n  Caption = 'TButton caf\xE9'\n  object Button1: TButton\n  end\nend\n",
        "object Form1: TForm1\r  Caption = 'TButton caf\xE9'\r  object Button1: TButton\r  end\rend\r",
        "object Form1: TForm1\r\n\r\n  Caption = 'TButton caf\xE9'   \n\t  object Button1: TButton\r  end\r\nend",
        "object Form1: TForm1\n  Caption = 'TButton gr\xC3\xBC\xC3\x9F'\n  object Button1: TButton\n  end\nend\n",
        "\xEF\xBB\xBFobject F\xC3\xBCnf: TForm1\r\n  Caption = 'TButton'\r\n  object Button1: TButton\r\n  end\r\nend\r\n",
        "inherited Form1: TForm1\r\n  Caption = 'TButton'\r\n  inline Frame1: TButton [0]\r\n  end\r\nend\r\n",
    };
    for (const std::string_view original : layouts) {
        const std::string name = testing::PrintToString(std::string(original));
        writePair(original);
        // A swap that finds no match must leave the form's bytes alone, so the same pair serves
        // for the real swap next.
        EXPECT_EQ(swap({"TEdit"}, {"TMemo"}), 0) << name;
        EXPECT_EQ(readBytes(form), original) << name;

        // Three is the caption, the object's class and the unit's field: text inside a quoted
        // string is replaced too.
        EXPECT_EQ(swap({"TButton"}, {"TBitBtn"}), 3) << name;
        std::string expected(original);
        // The loop ends because TBitBtn does not contain TButton; a replacement that did would be
        // found again forever.
        for (std::size_t at; (at = expected.find("TButton")) != std::string::npos;)
            expected.replace(at, 7, "TBitBtn");
        EXPECT_EQ(readBytes(form), expected) << name;
        EXPECT_EQ(readBytes(unit), "  Button1: TBitBtn;\r\n") << name;
    }
}

TEST_F(TextFormSwap, BackupOfATextFormIsACopyOfTheFile)
{
    // Mixed breaks and a missing last one would show up a backup rebuilt from lines with uniform
    // breaks instead of copied.
    const std::string original = "object Form1: TForm1\n  object Button1: TButton\r\n  end\nend";
    writePair(original, "  Button1: TButton;\n");
    // An existing backup is overwritten, not kept or renamed.
    writeBytes(dir.file("MAIN.DBK"), "older backup");
    EXPECT_EQ(swap({"TButton"}, {"TBitBtn"}, true), 2);
    EXPECT_EQ(readBytes(dir.file("MAIN.DBK")), original);
    EXPECT_EQ(readBytes(dir.file("MAIN.pbk")), "  Button1: TButton;\n");
    EXPECT_EQ(readBytes(form), "object Form1: TForm1\n  object Button1: TBitBtn\r\n  end\nend");
}

TEST_F(TextFormSwap, DestinationThatDoesNotReadLeavesTheFormAsItWas)
{
    const std::string original = "object Form1: TForm1\r\n"
                                 "  Left = 8\r\n"
                                 "  object Button1: TButton\r\n"
                                 "    Top = 4\r\n"
                                 "  end\r\n"
                                 "end\r\n";
    writePair(original);
    // "object Button1: T Button" reads Button as a property with no "=" after it.
    EXPECT_EQ(messageOf([&] { swap({"TButton"}, {"T Button"}, true); }), "''='' expected on line 4");
    EXPECT_EQ(readBytes(form), original);
    // The unit could have taken the new name, but a form that fails keeps its unit from being
    // written too.
    EXPECT_EQ(readBytes(unit), "  Button1: TButton;\r\n");
    // The new form is checked before any backup: none is made.
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST_F(TextFormSwap, TextFormThatDoesNotReadIsRefusedWithNothingWritten)
{
    // Here the source itself is at fault: "Left 8" lacks its "=", so the swap fails whatever the
    // new name is.
    const std::string original = "object Form1: TForm1\n  Left 8\n  object Button1: TButton\n  end\nend\n";
    writePair(original);
    EXPECT_EQ(messageOf([&] { swap({"TButton"}, {"TBitBtn"}, true); }), "''='' expected on line 2");
    EXPECT_EQ(readBytes(form), original);
    EXPECT_EQ(readBytes(unit), "  Button1: TButton;\r\n");
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST_F(TextFormSwap, BinaryFormsBesideTextFormsStayBinary)
{
    const std::string text = "object Form1: TForm1\r\n  object Button1: TButton\r\n  end\r\nend\r\n";
    const std::string other = dir.file("OTHER.DFM");
    writePair(text);
    writeBytes(other, textToForm(text));
    // The second form gets an empty unit, which adds nothing to the count: the three replacements
    // are one in each form and one in MAIN.pas.
    writeBytes(siblingPath(other, "pas"), "");
    SilentProgress progress;
    EXPECT_EQ(SwapFiles({form, other}, {"TButton"}, {"TBitBtn"}, true, progress), 3);
    const std::string swapped = "object Form1: TForm1\r\n  object Button1: TBitBtn\r\n  end\r\nend\r\n";
    EXPECT_EQ(readBytes(form), swapped);
    // The expected binary is made by converting the swapped text, so the form must equal one built
    // with the new class from the start.
    EXPECT_EQ(readBytes(other), textToForm(swapped));
    EXPECT_EQ(readBytes(dir.file("OTHER.DBK")), textToForm(text));
}

} // namespace
