/*
 * Checks a list that maps source component names to destination names, and the text line that
 * shows such a pair. A pair is built in two steps: addSource appends a line that waits for its
 * partner, and addDest completes it, so at most one source is waiting. The tests drive these calls
 * with recorded dialogs and compare both name lists, the display lines, the selected line and the
 * returned NextEffect. Refused calls must leave that state untouched.
 */
#include "PairList.h"

#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillbox {
namespace {

using testsupport::ScriptedDialogs;

TEST(FormatPairLine, Layout)
{
    struct Case {
        std::string_view name;
        std::string source, destination;
        std::string expected;
    };
    const std::string src23(23, 's');
    const std::string src30 = std::string(23, 'a') + "bbbbbbb";
    // The line is the source followed by 120 blanks, with the destination inserted at column 24,
    // counted from 1. TButton has 7 characters, so 16 blanks lead up to the column and the other
    // 104 follow the destination. Insertion does not overwrite: a 30-character source is split
    // after its 23rd character and its last 7 move behind the destination.
    const Case cases[] = {
        {"short source", "TButton", "TBitBtn", "TButton" + std::string(16, ' ') + "TBitBtn" + std::string(104, ' ')},
        {"23-character source", src23, "TMemo", src23 + "TMemo" + std::string(120, ' ')},
        {"30-character source", src30, "TMemo", std::string(23, 'a') + "TMemo" + "bbbbbbb" + std::string(120, ' ')},
        {"empty names", "", "", std::string(120, ' ')},
    };
    for (const auto& c : cases) {
        // The destination is the first argument and the source the second, the reverse of their
        // order on the line.
        const std::string line = FormatPairLine(c.destination, c.source, 24);
        EXPECT_EQ(line, c.expected) << c.name;
        EXPECT_EQ(line.size(), c.source.size() + 120 + c.destination.size()) << c.name;
    }
    // 7 characters of source, 120 blanks and 7 of destination make 134.
    EXPECT_EQ(FormatPairLine("TBitBtn", "TButton", 24).size(), 134u);
}

TEST(FormatPairLine, CutsTo255)
{
    const std::string src(100, 's');
    const std::string dst(100, 'd');
    const std::string line = FormatPairLine(dst, src, 24);
    ASSERT_EQ(line.size(), 255u);
    // Uncut, this would be 100 + 120 + 100 = 320 characters. The cut falls at the end: 23 + 100 +
    // 77 characters of names leave room for 55 of the blanks.
    EXPECT_EQ(line, std::string(23, 's') + dst + std::string(77, 's') + std::string(55, ' '));

    // A source of the full 255 leaves no blanks; the destination still goes in at the column.
    const std::string full(255, 's');
    EXPECT_EQ(FormatPairLine("TX", full, 24), std::string(23, 's') + "TX" + std::string(230, 's'));
    // A column past the end appends.
    EXPECT_EQ(FormatPairLine("TX", "TA", 200), "TA" + std::string(120, ' ') + "TX");
}

// A pair list with its dialogs; a fixture, and a fresh one per case of a table.
struct PairBench {
    PairList pairs;
    ScriptedDialogs dialogs;

    // The returned effect is passed through, so tests can check it or, while setting up, ignore
    // it.
    NextEffect source(const std::string& name) { return pairs.addSource(name, dialogs); }
    NextEffect dest(const std::string& name) { return pairs.addDest(name, dialogs); }
    void expectPairs(const Lines& src, const Lines& dst)
    {
        EXPECT_EQ(pairs.SrcNames(), src);
        EXPECT_EQ(pairs.DstNames(), dst);
        // The loop below indexes the display lines by source, so a different count has to end the
        // helper first. ASSERT leaves this function but not the test that called it.
        ASSERT_EQ(pairs.displayLines().size(), src.size());
        // A source that still waits has no destination at its index, and its line is the bare name
        // without padding.
        for (std::size_t k = 0; k < src.size(); ++k)
            EXPECT_EQ(pairs.displayLines()[k], k < dst.size() ? FormatPairLine(dst[k], src[k], 24) : src[k]) << k;
    }
};

struct PairFixture : ::testing::Test, PairBench {};

TEST_F(PairFixture, BuildingPairs)
{
    // A source alone makes no complete pair, so Next is not enabled yet. The new line becomes the
    // selected one, which is what lets dest follow directly.
    EXPECT_EQ(source("TEdit"), NextEffect::Unchanged);
    EXPECT_EQ(pairs.selectedLine(), 0);
    expectPairs({"TEdit"}, {});
    EXPECT_EQ(dest("TMemo"), NextEffect::Enable);
    EXPECT_EQ(pairs.selectedLine(), 0);
    // A source name may occur more than once; the list does not look for duplicates.
    EXPECT_EQ(source("TEdit"), NextEffect::Unchanged);
    EXPECT_EQ(pairs.selectedLine(), 1);
    EXPECT_EQ(dest("TLabel"), NextEffect::Enable);
    expectPairs({"TEdit", "TEdit"}, {"TMemo", "TLabel"});
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(PairFixture, Refusals)
{
    // Each case: how to get there, then the refused operation and its message; nothing may change.
    struct Case {
        std::string_view name;
        std::function<void(PairBench&)> setUp;
        std::function<NextEffect(PairBench&)> refused;
        std::string message;
    };
    const auto none = [](PairBench&) {};
    const auto pending = [](PairBench& f) { f.source("TEdit"); };
    // The messages also fix the order of the checks. On an empty list, addDest without a catalogue
    // selection reports "Select a component." although "Select Source First." would apply too.
    const Case cases[] = {
        {"source without catalogue selection", none,
         [](PairBench& f) { return f.pairs.addSource(std::nullopt, f.dialogs); }, "plain: Select a component."},
        {"dest without catalogue selection", pending,
         [](PairBench& f) { return f.pairs.addDest(std::nullopt, f.dialogs); }, "plain: Select a component."},
        {"second source", pending, [](PairBench& f) { return f.source("TMemo"); }, "plain: Add Destination."},
        {"preset while pending", pending, [](PairBench& f) { return f.pairs.preset(f.dialogs); },
         "plain: Add Destination."},
        {"dest on an empty list", none, [](PairBench& f) { return f.dest("TMemo"); }, "plain: Select Source First."},
        {"dest with every pair complete",
         [](PairBench& f) {
             f.source("TEdit");
             f.dest("TMemo");
         },
         [](PairBench& f) { return f.dest("TLabel"); }, "plain: Select Source First."},
        {"dest with another line selected",
         [](PairBench& f) {
             f.source("TEdit");
             f.dest("TMemo");
             f.source("TLabel");
             f.pairs.selectLine(0);
         },
         [](PairBench& f) { return f.dest("TPanel"); }, "plain: Select Source First."},
        {"dest with no line selected",
         [](PairBench& f) {
             // Selecting -1 clears the selection while the source keeps waiting.
             f.source("TEdit");
             f.pairs.selectLine(-1);
         },
         [](PairBench& f) { return f.dest("TPanel"); }, "plain: Select Source First."},
        {"dest equal to the source in another case", pending, [](PairBench& f) { return f.dest("tedit"); },
         "plain: Source and Destination can't be the same!"},
        {"remove with nothing selected", [](PairBench& f) { f.pairs.preset(f.dialogs); },
         [](PairBench& f) { return f.pairs.remove(f.dialogs); }, "plain: Select an item to delete."},
        {"select component checked before pending", none,
         [](PairBench& f) { return f.pairs.addDest(std::nullopt, f.dialogs); }, "plain: Select a component."},
    };
    for (const auto& c : cases) {
        PairBench f;
        c.setUp(f);
        // Drops what the preparation may have recorded, so that the refused call alone accounts
        // for the message compared below.
        f.dialogs.clear();
        // Copies of the state before the refused call; the checks after it compare against these.
        const Lines src = f.pairs.SrcNames(), dst = f.pairs.DstNames(), lines = f.pairs.displayLines();
        const int selected = f.pairs.selectedLine();
        EXPECT_EQ(c.refused(f), NextEffect::Unchanged) << c.name;
        EXPECT_EQ(f.dialogs.shown(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(f.pairs.SrcNames(), src) << c.name;
        EXPECT_EQ(f.pairs.DstNames(), dst) << c.name;
        EXPECT_EQ(f.pairs.displayLines(), lines) << c.name;
        EXPECT_EQ(f.pairs.selectedLine(), selected) << c.name;
    }
}

TEST_F(PairFixture, PresetAppendsTenPairsEachTime)
{
    source("TEdit");
    dest("TMemo");
    pairs.selectLine(0);
    EXPECT_EQ(pairs.preset(dialogs), NextEffect::Enable);
    EXPECT_EQ(pairs.preset(dialogs), NextEffect::Enable);
    // One pair made by hand plus two runs of ten. The second run starts at index 11 with the same
    // name as index 1, so a preset adds its pairs again without looking for existing ones.
    ASSERT_EQ(pairs.SrcNames().size(), 21u);
    EXPECT_EQ(pairs.selectedLine(), 0);
    EXPECT_EQ(pairs.SrcNames()[1], "TSizeKeeper");
    EXPECT_EQ(pairs.DstNames()[10], "TkmTabset");
    EXPECT_EQ(pairs.SrcNames()[11], "TSizeKeeper");
    // The source has 13 characters, so 10 blanks reach the column and 110 of the 120 remain after
    // the destination.
    EXPECT_EQ(pairs.displayLines()[8], "TKemraListBox" + std::string(10, ' ') + "TkmListBox" + std::string(110, ' '));
    // Offset 23 is column 24 counted from 1, where the destination must begin in each of these
    // lines.
    for (std::size_t k = 1; k < 21; ++k)
        EXPECT_EQ(pairs.displayLines()[k].substr(23, pairs.DstNames()[k].size()), pairs.DstNames()[k]);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(PairFixture, Remove)
{
    // Complete (2), then pending; remove a complete pair's line: the waiting line moves up and still works.
    source("TEdit");
    dest("TMemo");
    source("TLabel");
    dest("TPanel");
    source("TButton");
    pairs.selectLine(0);
    EXPECT_EQ(pairs.remove(dialogs), NextEffect::Unchanged);
    EXPECT_EQ(pairs.selectedLine(), -1);
    expectPairs({"TLabel", "TButton"}, {"TPanel"});
    // The removal cleared the selection, so the waiting line, now at index 1, has to be selected
    // before dest accepts it.
    pairs.selectLine(1);
    EXPECT_EQ(dest("TBitBtn"), NextEffect::Enable);
    expectPairs({"TLabel", "TButton"}, {"TPanel", "TBitBtn"});

    // Removing the waiting line returns to all pairs complete.
    source("TCheckBox");
    // No selectLine is needed, as adding TCheckBox selected its line. With no destination at that
    // index, just the source goes.
    EXPECT_EQ(pairs.remove(dialogs), NextEffect::Unchanged);
    expectPairs({"TLabel", "TButton"}, {"TPanel", "TBitBtn"});

    pairs.selectLine(1);
    EXPECT_EQ(pairs.remove(dialogs), NextEffect::Unchanged);
    pairs.selectLine(0);
    // Taking the last line returns Disable; the removals before it returned Unchanged because
    // lines were left.
    EXPECT_EQ(pairs.remove(dialogs), NextEffect::Disable);
    expectPairs({}, {});
    EXPECT_EQ(pairs.remove(dialogs), NextEffect::Unchanged);
    // The one message comes from the call on the empty list, so the successful removals asked and
    // reported nothing.
    EXPECT_EQ(dialogs.shown(), std::vector<std::string>{"plain: Select an item to delete."});

    // A lone waiting source removed empties the list.
    source("TEdit");
    // The list is empty afterwards, so this too returns Disable, although no complete pair was
    // present.
    EXPECT_EQ(pairs.remove(dialogs), NextEffect::Disable);
    expectPairs({}, {});
}

TEST_F(PairFixture, LongNamesKeepTheirFullTextInThePair)
{
    const std::string src(200, 'S');
    const std::string dst(200, 'D');
    source(src);
    EXPECT_EQ(dest(dst), NextEffect::Enable);
    EXPECT_EQ(pairs.SrcNames(), Lines{src});
    EXPECT_EQ(pairs.DstNames(), Lines{dst});
    // The two names and the blanks would need 200 + 120 + 200 = 520 characters. The cut applies to
    // the displayed line alone, so code that needs the names must read them from the name lists,
    // not from this text.
    EXPECT_EQ(pairs.displayLines()[0].size(), 255u);
}

} // namespace
} // namespace quillbox
