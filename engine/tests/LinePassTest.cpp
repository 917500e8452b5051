#include "Error.h"
#include "LinePass.h"
#include "ReplaceAll.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillbox;
using quillbox::testsupport::messageOf;

namespace {

// Every pair through ReplaceAll, line by line: what the pass must give, however it gets there.
Lines reference(const Lines& src, const Lines& dst, Lines lines, std::size_t& changed, Match match = Match::Anywhere)
{
    changed = 0;
    for (auto& line : lines) {
        std::string text = line;
        for (std::size_t k = 0; k < src.size(); ++k)
            text = ReplaceAll(src[k], dst[k], text, false, match);
        if (text != line) {
            line = text;
            ++changed;
        }
    }
    return lines;
}

struct PairList {
    Lines src;
    Lines dst;
};

} // namespace

TEST(LinePass, GivesWhatReplaceAllGivesPairByPair)
{
    const std::vector<PairList> pairLists = {
        {{"TLabel"}, {"TMyLabel"}},
        {{"TLabel", "TMyLabel"}, {"TMyLabel", "TBigLabel"}},               // chained within a line
        {{"TLabel", "TMyLabel"}, {"TMyLabel", "TLabel"}},                  // undone by the later pair
        {{"a", "ab"}, {"b", "x"}},                                          // keys of one and two bytes
        {{"TLa", "Label"}, {"X", "Y"}},                                     // the first breaks up the second
        {{"Lab", "TLab"}, {"T", "U"}},                                      // the first makes the second
        {{"", "T\xC9L\xC9", "q"}, {"Z", "e", ""}},                          // empty source, accented capitals
        {{"tButton", "TEDIT", "x"}, {"TBitBtn", "TMaskEdit", "xx"}},        // grows where the key stands
        {{"TVeryLongSourceNameThatFitsNoLine"}, {"Short"}},
    };
    const Lines lines = {
        "object Label1: TLabel",    "    Label1: tlabel;", "TLABEL", "TLabelTLabel",    "TMyLabel",
        "",                         "a",                   "b",      "ba",              "xab",
        "abab",                     "aaa",                 "TLab",   "Lab",             "LabLab",
        "TLaLabel",                 "t\xe9l\xe9 T\xC9L\xC9", "q",    "Tq",              "tbutton TButton TEdit tedIT",
        "  Caption = 'Nothing here'", "x", "\xC0TLABEL\xC0", "TLabelStyle TLabel_1 (TLabel) TLabel",
        "a ab a_b", "TButton;tedit.TEdit2",
    };
    for (const Match match : {Match::Anywhere, Match::WholeWord}) {
        for (const auto& pairs : pairLists) {
            Lines expected = lines;
            std::size_t expectedChanged = 0;
            expected = reference(pairs.src, pairs.dst, lines, expectedChanged, match);
            Lines actual = lines;
            LinePass pass(pairs.src, pairs.dst, match);
            EXPECT_EQ(pass.run(actual), expectedChanged) << pairs.src[0];
            EXPECT_EQ(actual, expected) << pairs.src[0];
            // The same pass again, on what it made: the pass keeps nothing of the earlier lines.
            Lines again = actual;
            std::size_t againChanged = 0;
            const Lines expectedAgain = reference(pairs.src, pairs.dst, actual, againChanged, match);
            EXPECT_EQ(pass.run(again), againChanged) << pairs.src[0];
            EXPECT_EQ(again, expectedAgain) << pairs.src[0];
        }
    }
    // Whole words leave the longer names alone.
    Lines units = {"B: TButtonStyle; C: TButton;"};
    LinePass(Lines{"TButton"}, Lines{"TBitBtn"}, Match::WholeWord).run(units);
    EXPECT_EQ(units, Lines{"B: TButtonStyle; C: TBitBtn;"});
}

TEST(LinePass, FindsKeysInEveryLetterCaseAtEveryPlace)
{
    // Each key at the start, in the middle and at the very end of a line, in mixed case.
    const Lines src = {"TListBox", "Q", "\xC9t"};
    const Lines dst = {"TCheckListBox", "R", "et"};
    for (const std::string middle : {"TLISTBOX", "tlistbox", "tLiStBoX", "q", "Q", "\xE9T", "\xC9t"}) {
        for (const std::string& line : {middle, middle + " end", "begin " + middle, "begin " + middle + " end"}) {
            Lines lines = {line};
            LinePass pass(src, dst);
            std::size_t changed = 0;
            EXPECT_EQ(pass.run(lines), 1u) << line;
            EXPECT_EQ(lines, reference(src, dst, {line}, changed)) << line;
        }
    }
}

TEST(LinePass, ASourceWithoutItsDestinationFailsOnTheFirstLine)
{
    LinePass pass({"TLabel", "TEdit"}, {"TMyLabel"});
    Lines none;
    EXPECT_EQ(pass.run(none), 0u);
    Lines lines = {"plain"};
    EXPECT_EQ(messageOf([&] { pass.run(lines); }), "List index out of bounds");
    EXPECT_EQ(lines, Lines{"plain"});
}
