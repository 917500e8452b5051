#include "base/Error.h"
#include "replace/ReplaceAll.h"
#include "replace/Utf8LinePass.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quillbox;

namespace {

// The lines after the pairs, as the pass of a UTF-8 text gives them, and the changed lines.
std::pair<Lines, std::size_t> swappedUtf8(const Lines& src, const Lines& dst, Lines lines,
                                          Match match = Match::Anywhere)
{
    TextLinePass pass(src, dst, match);
    const std::size_t changed = pass.run(lines, true);
    return {lines, changed};
}

} // namespace

TEST(Utf8LinePass, KnowsAUtf8Text)
{
    EXPECT_TRUE(isUtf8Text("\xEF\xBB\xBFobject A: TA\r\n"));
    EXPECT_TRUE(isUtf8Text("Caption = '\xE3\x83\xBC caf\xC3\xA9'"));
    EXPECT_FALSE(isUtf8Text("Caption = 'caf\xE9'"));          // Latin-1
    EXPECT_FALSE(isUtf8Text("Caption = '\xE3\x83'"));          // a character cut short
    EXPECT_FALSE(isUtf8Text("Caption = '\xC0\x80'"));          // an overlong NUL
    EXPECT_FALSE(isUtf8Text("Caption = '\xED\xA0\x80'"));      // a surrogate
    EXPECT_FALSE(isUtf8Text("object A: TA\r\n"));              // ASCII alone: the same either way
}

// ASCII is passed over several bytes at a time: a character (or a byte that is none) is found at any place
// among them, the first and the last byte of the text included.
TEST(Utf8LinePass, KnowsAUtf8TextWhereverItsCharactersStand)
{
    struct Case {
        std::string_view inside;
        bool utf8;
    };
    const Case cases[] = {
        {"\xC3\xA9", true},      {"\xE3\x83\xBC", true}, {"\xF0\x9F\x98\x80", true},
        {"\xE9", false},         {"\xE3\x83", false},    {"\x80", false},
        {"\xC3\xA9\xE9", false}, {"\xFF", false},
    };
    for (const Case& c : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}}) {
                const std::string text = std::string(before, 'a') + std::string(c.inside) + std::string(after, 'z');
                SCOPED_TRACE(testing::Message() << before << " before, " << after << " after");
                EXPECT_EQ(isUtf8Text(text), c.utf8);
                // A good character first does not hide a bad byte further on.
                if (c.utf8) {
                    EXPECT_FALSE(isUtf8Text(text + std::string(before, 'b') + "\xE9"));
                }
            }
        }
    }
    EXPECT_FALSE(isUtf8Text(std::string(100, 'a')));
    EXPECT_FALSE(isUtf8Text(""));
}

TEST(Utf8LinePass, FoldsOnlyAToZAndNeverMatchesInsideACharacter)
{
    struct Case {
        std::string source;
        std::string destination;
        std::string line;
        std::string expected;
    };
    const Case cases[] = {
        // The 8-bit lowering takes C3 (Ã's first byte) for E3 (ー's): not in UTF-8.
        {"\xC3\x83", "A", "Caption = '\xE3\x83\xBC'", "Caption = '\xE3\x83\xBC'"},
        {"\xC3\x83", "A", "Caption = '\xC3\x83'", "Caption = 'A'"},
        // Other letters than A to Z keep their case: \xC3\xA3 is a different character.
        {"\xC3\x83", "A", "Caption = '\xC3\xA3'", "Caption = '\xC3\xA3'"},
        // A source that would end inside a character, or start inside one.
        {"x\xE3\x83", "y", "x\xE3\x83\xBC", "x\xE3\x83\xBC"},
        {"\x83\xBC", "z", "\xE3\x83\xBC", "\xE3\x83\xBC"},
        // A to Z fold as anywhere else, beside other characters too.
        {"TButton", "TBitBtn", "tbutton: \xE3\x83\xBC TBUTTON", "TBitBtn: \xE3\x83\xBC TBitBtn"},
        {"Caf\xC3\xA9", "Cafe", "caf\xC3\xA9 CAF\xC3\xA9", "Cafe Cafe"},
    };
    for (const auto& c : cases) {
        const auto [lines, changed] = swappedUtf8({c.source}, {c.destination}, {c.line});
        EXPECT_EQ(lines, Lines{c.expected}) << c.line;
        EXPECT_EQ(changed, c.expected == c.line ? 0u : 1u) << c.line;
    }
}

TEST(Utf8LinePass, PairsChainAndWholeWordsCountAsInTheLinePass)
{
    const Lines src{"TLabel", "TMyLabel"};
    const Lines dst{"TMyLabel", "TBigLabel"};
    const Lines lines{"object L\xC3\xA9: TLabel", "  Caption = 'TLabel'", "object L1: TLabelX \xE3\x83\xBC",
                      "no change \xE3\x83\xBC"};
    const auto [anywhere, changed] = swappedUtf8(src, dst, lines);
    EXPECT_EQ(anywhere, (Lines{"object L\xC3\xA9: TBigLabel", "  Caption = 'TBigLabel'",
                               "object L1: TBigLabelX \xE3\x83\xBC", "no change \xE3\x83\xBC"}));
    EXPECT_EQ(changed, 3u);
    const auto [whole, wholeChanged] = swappedUtf8({"TLabel"}, {"TStaticText"}, lines, Match::WholeWord);
    EXPECT_EQ(whole[0], "object L\xC3\xA9: TStaticText");
    EXPECT_EQ(whole[2], "object L1: TLabelX \xE3\x83\xBC");
    EXPECT_EQ(wholeChanged, 2u);
    // Lines of ASCII alone come out as the line pass gives them.
    Lines ascii{"a TLabel", "TMyLabel b", "none"};
    Lines expected = ascii;
    LinePass(src, dst).run(expected);
    TextLinePass(src, dst).run(ascii, true);
    EXPECT_EQ(ascii, expected);
}

TEST(Utf8LinePass, AHalfMadePairFailsAsInTheLinePass)
{
    Lines lines{"\xE3\x83\xBC"};
    TextLinePass pass({"TEdit"}, {}, Match::Anywhere);
    EXPECT_EQ(testsupport::messageOf([&] { pass.run(lines, true); }), "List index out of bounds");
}
