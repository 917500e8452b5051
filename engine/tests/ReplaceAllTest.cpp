#include "base/AnsiCase.h"
#include "replace/PairReplacer.h"
#include "replace/ReplaceAll.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillbox;

TEST(ReplaceAll, EveryRowOfTheTable)
{
    struct Case {
        std::string_view findText, newText, text;
        bool matchCase;
        std::string_view result;
    };
    const Case cases[] = {
        {"TLabel", "TMyLabel", "object Label1: TLabel", false, "object Label1: TMyLabel"},
        {"TLabel", "TMyLabel", "Label2: TLabel2;", false, "Label2: TMyLabel2;"},
        {"TLabel", "TMyLabel", "A: tlabel; B: TLABEL;", false, "A: TMyLabel; B: TMyLabel;"},
        {"TLabel", "TMyLabel", "A: tlabel; B: TLabel;", true, "A: tlabel; B: TMyLabel;"},
        {"TEdit", "TEditX", "A: TEdit; B: TEdit;", false, "A: TEditX; B: TEditX;"},
        {"TEdit", "", "A: TEdit;", false, "A: ;"},
        {"", "TEdit", "A: B;", false, "A: B;"},
        {"aa", "b", "aaa", false, "ba"},
        {"aba", "X", "ababa", false, "Xba"},
        {"ab", "", "aabb", false, "ab"},
        {"ab", "xa", "abb", false, "xab"},
        {"a", "b", "a", false, "b"},
        {"a", "b", "xaa", false, "xbb"},
        // Beyond the table: empty text, a key longer than the text, an occurrence at the last character,
        // the case of the inserted text, and a match-case run that leaves other cases alone.
        {"TLabel", "X", "", false, ""},
        {"", "", "", true, ""},
        {"TLabelX", "X", "TLabel", false, "TLabel"},
        {"l", "L", "TLabel", false, "TLabeL"},
        {"TLabel", "TLabel", "tlabel TLABEL", false, "TLabel TLabel"},
        {"TLabel", "TLabel", "tlabel TLABEL", true, "tlabel TLABEL"},
        {"TLabel", "TLabelTLabel", "TLabel", false, "TLabelTLabel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceAll(c.findText, c.newText, c.text, c.matchCase), c.result)
            << "find '" << c.findText << "' new '" << c.newText << "' in '" << c.text << "'"
            << (c.matchCase ? " matching case" : "");
        if (!c.matchCase) {
            std::string text(c.text);
            PairReplacer(c.findText, c.newText).replaceIn(text);
            EXPECT_EQ(text, c.result) << "replacer: find '" << c.findText << "' in '" << c.text << "'";
        }
    }
}

TEST(PairReplacer, GivesTheSameResultTextAfterText)
{
    // Long and short texts in turn, so that nothing of an earlier text can show through in a later one.
    PairReplacer pair("TLabel", "TStaticText");
    const std::string texts[] = {
        std::string(300, 'a') + "TLabel" + std::string(300, 'b'), "tlabel", "no match here at all", "xTLABELy",
        "", "TLabe", std::string(100, 'z'), "TLabelTLabel",
    };
    for (const auto& original : texts) {
        std::string text = original;
        const bool found = pair.replaceIn(text);
        EXPECT_EQ(text, ReplaceAll("TLabel", "TStaticText", original, false)) << original;
        EXPECT_EQ(found, text != original) << original;
    }
}

TEST(ReplaceAll, NeverCutsWhatItBuilds)
{
    const std::string text = std::string(244, 'x') + "TLabel";
    const std::string result = ReplaceAll("TLabel", "TVeryLongLabel", text, false);
    EXPECT_EQ(result, std::string(244, 'x') + "TVeryLongLabel");
    EXPECT_EQ(result.size(), 258u);

    const std::string longLine = std::string(300, 'y') + " TEdit " + std::string(300, 'z');
    EXPECT_EQ(ReplaceAll("tedit", "TMaskEdit", longLine, false),
              std::string(300, 'y') + " TMaskEdit " + std::string(300, 'z'));
}

TEST(ReplaceAll, IgnoresCaseOfAnsiLettersOnly)
{
    // The accented capitals fold onto their small letters; the multiplication sign 0xD7, 0xDF and the
    // bytes above stay as they are, and so does everything outside the found occurrences.
    EXPECT_EQ(ReplaceAll("T\xE9l\xE9", "TX", "a T\xC9L\xC9 b", false), "a TX b");
    EXPECT_EQ(ReplaceAll("\xF7", "X", "\xD7", false), "\xD7");
    EXPECT_EQ(ReplaceAll("\xFF", "X", "\xDF", false), "\xDF");
    EXPECT_EQ(ReplaceAll("\xDE", "X", "\xFE\xDE", false), "XX");
    EXPECT_EQ(ReplaceAll("[", "X", "{", false), "{");
    EXPECT_EQ(ReplaceAll("tlabel", "TMyLabel", "\xC0TLABEL\xC0", false), "\xC0TMyLabel\xC0");
    // Bytes 0x00 and 0x80-0xBF are ordinary characters.
    EXPECT_EQ(ReplaceAll(std::string_view("a\0", 2), "b", std::string_view("xA\0y", 4), false), "xby");
}

TEST(AnsiCase, LowersExactlyTheAnsiCapitals)
{
    for (int byte = 0; byte < 256; ++byte) {
        const bool capital = (byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xD6)
            || (byte >= 0xD8 && byte <= 0xDE);
        const char c = static_cast<char>(byte);
        EXPECT_EQ(static_cast<unsigned char>(ansiLower(c)), capital ? byte + 32 : byte) << "byte " << byte;
    }
    EXPECT_EQ(ansiLower("TLabel \xC0\xD7\xDE\xDF"), "tlabel \xE0\xD7\xFE\xDF");
    std::string text = "AbC";
    ansiLowerInPlace(text);
    EXPECT_EQ(text, "abc");
}

TEST(PairReplacer, ChainedPairsShareTheLoweredLine)
{
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"TLabel", "TMyLabel"}, {"tmylabel", "T\xC9tiquette"}, {"t\xE9TIQUETTE", "x"}, {"none", "y"}};
    for (const std::string_view line : {"tlabel TMYLABEL T\xC9TIQUETTE", "object L: TLabel", "", "plain"}) {
        std::string expected(line);
        std::string text(line);
        std::string lowered = ansiLower(text);
        for (const auto& [findText, newText] : pairs) {
            expected = ReplaceAll(findText, newText, expected, false);
            PairReplacer(findText, newText).replaceIn(text, lowered);
            EXPECT_EQ(lowered, ansiLower(text)) << line;
        }
        EXPECT_EQ(text, expected) << line;
    }
}

TEST(ReplaceAll, WholeWordReplacesOnlyWholeIdentifiers)
{
    struct Case {
        std::string_view findText, newText, text, result;
    };
    const Case cases[] = {
        {"TButton", "TBitBtn", "object Button1: TButton", "object Button1: TBitBtn"},   // at the line end
        {"TButton", "TBitBtn", "TButton = class", "TBitBtn = class"},                   // at the line start
        {"TButton", "TBitBtn", "TButton", "TBitBtn"},                                   // the whole line
        {"TButton", "TBitBtn", "B: TButtonStyle;", "B: TButtonStyle;"},                 // a prefix of a name
        {"TButton", "TBitBtn", "B: MyTButton;", "B: MyTButton;"},                       // a suffix of a name
        {"TButton", "TBitBtn", "B: TButton_2; C: _TButton;", "B: TButton_2; C: _TButton;"},
        {"TButton", "TBitBtn", "B: TButton2; C: 2TButton;", "B: TButton2; C: 2TButton;"},
        {"TButton", "TBitBtn", "Caption = 'a TButton here'", "Caption = 'a TBitBtn here'"},  // inside a string
        {"TButton", "TBitBtn", "(TButton(Sender)).x", "(TBitBtn(Sender)).x"},
        {"TButton", "TBitBtn", "tbutton;TBUTTON.", "TBitBtn;TBitBtn."},                 // letter case ignored
        {"TButton", "TBitBtn", "TButtonX TButton", "TButtonX TBitBtn"},                 // the next one is whole
        {"TButton", "TBitBtn", "TButtonTButton", "TButtonTButton"},
        {"TButton", "TBitBtn", "B: TButton\xE9;", "B: TButton\xE9;"},                   // an 8-bit letter follows
        {"TButton", "TBitBtn", "\tTButton\r", "\tTBitBtn\r"},
        {"T", "U", "T T.T TT", "U U.U TT"},
        {"", "X", "a b", "a b"},
        // Next to an occurrence just replaced, the inserted text is what stands before the next one.
        {".x", ".y", ".x.x a.x", ".y.x a.x"},
        {".x", "y", ".x.x", "y.x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceAll(c.findText, c.newText, c.text, false, Match::WholeWord), c.result)
            << c.findText << " in " << c.text;
        PairReplacer replacer(c.findText, c.newText, Match::WholeWord);
        std::string text(c.text);
        EXPECT_EQ(replacer.replaceIn(text), c.text != c.result) << c.text;
        EXPECT_EQ(text, c.result);
    }
    // The plain replace-all is left as it is.
    EXPECT_EQ(ReplaceAll("TButton", "TBitBtn", "B: TButtonStyle;", false), "B: TBitBtnStyle;");
    EXPECT_EQ(ReplaceAll("TButton", "TBitBtn", "tbutton TButtonX", true, Match::WholeWord), "tbutton TButtonX");
}
