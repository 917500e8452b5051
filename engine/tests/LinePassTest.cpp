#include "base/Error.h"
#include "replace/LinePass.h"
#include "replace/ReplaceAll.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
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

// The pass over one buffer of text whose lines lie from begin to end gives what the reference gives line by line,
// leaves the bytes before and after the lines as read, and does so again once some of the lines are replaced.
void expectBufferPassAsReference(LinePass& pass, const PairList& pairs, const std::string& text, std::size_t begin,
                                 std::size_t end, Match match, int round)
{
    LineBuffer buffer(text, begin, end);
    const Lines asRead = buffer.toLines();
    std::size_t bufferChanged = 0;
    const Lines bufferExpected = reference(pairs.src, pairs.dst, asRead, bufferChanged, match);
    ASSERT_EQ(pass.run(buffer), bufferChanged) << "round " << round;
    ASSERT_EQ(buffer.toLines(), bufferExpected) << "round " << round;
    const std::string written = buffer.textWithReplacedLines();
    ASSERT_EQ(written.substr(0, begin), text.substr(0, begin)) << "round " << round;
    ASSERT_EQ(written.substr(written.size() - (text.size() - end)), text.substr(end)) << "round " << round;
    // Again over the buffer, some of whose lines are replaced now.
    std::size_t againChanged = 0;
    const Lines againExpected = reference(pairs.src, pairs.dst, bufferExpected, againChanged, match);
    ASSERT_EQ(pass.run(buffer), againChanged) << "round " << round;
    ASSERT_EQ(buffer.toLines(), againExpected) << "round " << round;
}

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

// The pass skips what cannot hold a key and looks again only where a replacement can make one; against the pairs
// applied one by one it must miss nothing. Keys and lines are drawn from a few bytes, letters in both cases among
// them, so that keys share their starts, overlap, chain and undo each other, with any byte now and then, at
// lengths on both sides of the sixteen bytes looked at together and of the stretches a long line is cut into;
// as a list of lines, and as the lines of one text held in a buffer, whose keys are looked for in the whole text.
TEST(LinePass, MissesNoKeyInRandomLines)
{
    std::mt19937 random(20261224);
    const std::string common = "aAbB\xC0\xE0\xD7\xF7_ .x";
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const auto anyCase = [&](std::string text) {
        for (char& c : text) {
            if (below(2) != 0)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        return text;
    };
    const auto randomText = [&](std::size_t maxSize) {
        std::string text;
        for (std::size_t size = below(maxSize + 1); text.size() < size;)
            text += below(8) == 0 ? static_cast<char>(below(256)) : common[below(common.size())];
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        PairList pairs;
        for (std::size_t count = 1 + below(6); pairs.src.size() < count;) {
            // Now and then a source that starts as an earlier one, or is an earlier destination.
            std::string src = randomText(4);
            if (!pairs.src.empty() && below(3) == 0)
                src = pairs.src[below(pairs.src.size())].substr(0, 2) + randomText(2);
            if (!pairs.dst.empty() && below(4) == 0)
                src = anyCase(pairs.dst[below(pairs.dst.size())]);
            pairs.src.push_back(src);
            pairs.dst.push_back(below(5) == 0 ? std::string() : randomText(5));
        }
        Lines lines;
        for (int n = 0; n < 12; ++n) {
            // Now and then a long line, looked at a stretch at a time.
            std::string line = randomText(round % 40 == 0 && n == 0 ? 2100 : below(2) == 0 ? 12 : 48);
            for (std::size_t keys = below(4); keys > 0; --keys) {
                const std::string& key = below(2) == 0 ? pairs.src[below(pairs.src.size())]
                                                       : pairs.dst[below(pairs.dst.size())];
                line.insert(below(line.size() + 1), anyCase(key));
            }
            lines.push_back(line);
        }
        // The same lines in one buffer, as a unit is loaded: breaks of every kind, bytes before the lines and after
        // their end (which belong to no line) that hold keys too.
        static constexpr std::string_view breaks[] = {"\r\n", "\n", "\r"};
        const std::string before = below(2) == 0 ? std::string() : anyCase(pairs.src[0]) + "\n";
        std::string text = before;
        for (const std::string& line : lines)
            text += line + std::string(breaks[below(3)]);
        const std::size_t end = text.size() - (below(2) == 0 ? 1 : 0);
        text += below(2) == 0 ? std::string() : "\x1A" + anyCase(pairs.src[0]);
        for (const Match match : {Match::Anywhere, Match::WholeWord}) {
            std::size_t expectedChanged = 0;
            const Lines expected = reference(pairs.src, pairs.dst, lines, expectedChanged, match);
            Lines actual = lines;
            LinePass pass(pairs.src, pairs.dst, match);
            ASSERT_EQ(pass.run(actual), expectedChanged) << "round " << round;
            ASSERT_EQ(actual, expected) << "round " << round;

            expectBufferPassAsReference(pass, pairs, text, before.size(), end, match, round);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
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

// Many pairs whose keys share their starts, stand inside one another and repeat, as a catalogue of hundreds of
// class names does: the tree of keys must find each of them, every pair of one key among them, as the pairs
// applied one by one do.
TEST(LinePass, ManyPairsSharingTheirStartsGiveWhatReplaceAllGives)
{
    std::mt19937 random(2612);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string letters = "tTbBuUoOn\xC9\xE9";
    const auto name = [&](std::size_t maxSize, std::string_view from) {
        std::string text = "T";
        for (std::size_t size = 1 + below(maxSize); text.size() < size;)
            text += from[below(from.size())];
        return text;
    };
    for (int round = 0; round < 40; ++round) {
        PairList pairs;
        for (std::size_t count = 200 + below(300); pairs.src.size() < count;) {
            pairs.src.push_back(below(20) == 0 && !pairs.src.empty() ? pairs.src[below(pairs.src.size())]
                                                                        : name(below(4) == 0 ? 30 : 7, letters));
            // Now and then a destination that holds sources, so that pairs chain; mostly not, or lines
            // would grow with every pair.
            pairs.dst.push_back(below(10) == 0 ? std::string() : name(8, below(20) == 0 ? letters : "xXyY"));
        }
        Lines lines;
        for (int n = 0; n < 40; ++n) {
            std::string line;
            for (std::size_t words = below(6); words > 0; --words)
                line += (below(2) == 0 ? pairs.src[below(pairs.src.size())] : name(12, letters))
                    + (below(3) == 0 ? "" : " ");
            lines.push_back(line);
        }
        // The same lines in one buffer, as a unit is loaded: breaks of every kind, bytes before the lines and after
        // their end (which belong to no line) that hold keys too.
        static constexpr std::string_view breaks[] = {"\r\n", "\n", "\r"};
        const std::string before = below(2) == 0 ? std::string() : pairs.src[0] + "\n";
        std::string text = before;
        for (const std::string& line : lines)
            text += line + std::string(breaks[below(3)]);
        const std::size_t end = text.size() - (below(2) == 0 ? 1 : 0);
        text += below(2) == 0 ? std::string() : "\x1A" + pairs.src[0];
        for (const Match match : {Match::Anywhere, Match::WholeWord}) {
            std::size_t expectedChanged = 0;
            const Lines expected = reference(pairs.src, pairs.dst, lines, expectedChanged, match);
            Lines actual = lines;
            LinePass pass(pairs.src, pairs.dst, match);
            ASSERT_EQ(pass.run(actual), expectedChanged) << "round " << round;
            ASSERT_EQ(actual, expected) << "round " << round;

            expectBufferPassAsReference(pass, pairs, text, before.size(), end, match, round);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// The tables of a run are built once and read by the line pass of every thread at once: each gives what a pass
// of its own gives.
TEST(LinePass, PassesOnThreadsShareTheTablesOfTheRun)
{
    const Lines src = {"TButton", "TBitBtn", "TLabel", "TEdit", "T"};
    const Lines dst = {"TBitBtn", "TSpeedButton", "TStaticText", "", "Q"};
    Lines lines;
    for (int n = 0; n < 2000; ++n)
        lines.push_back("  Button" + std::to_string(n) + ": TButton; L: tlabel; E: TEDIT; t" + std::to_string(n % 7));
    Lines expected = lines;
    const std::size_t expectedChanged = LinePass(src, dst).run(expected);
    const auto tables = std::make_shared<const PairTables>(src, dst);
    std::vector<Lines> results(6, lines);
    std::vector<std::size_t> changed(results.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { changed[t] = LinePass(tables).run(results[t]); });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(changed[t], expectedChanged);
        EXPECT_EQ(results[t], expected);
    }
}
