/*
 * Checks name comparison and a catalogue of component names that lives in a text file, one entry
 * per line. The fixture tests write raw bytes to a file in a temporary directory, load them, act
 * through dialogs whose answers were queued beforehand, and compare the sorted entries, the
 * selection and the bytes on disk. Line ends serve as evidence: inputs with bare LF come back as
 * CR LF once the catalogue has saved, so unchanged LF bytes prove that no save took place. The
 * later tests let a second catalogue, or a hook inside the save, change the same file in between.
 */
#include "Catalogue.h"
#include "files/FileIo.h"
#include "base/SameName.h"

#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

using testsupport::ScriptedDialogs;
using testsupport::TempDir;

// The member order matters: path is made from dir and catalogue from path, and C++ initialises
// members in the order they are declared.
struct CatalogueFixture : ::testing::Test {
    TempDir dir;
    std::string path = dir.file("tarnwick.cmp");
    Catalogue catalogue{path};
    ScriptedDialogs dialogs;

    // Replaces the whole file before loading, so a test can call it repeatedly on the same
    // catalogue; entries and selection then start anew.
    void loadBytes(std::string_view bytes)
    {
        testsupport::writeBytes(path, bytes);
        catalogue.load();
    }
    // The answer has to be queued before the call, because addNew asks for the name while it runs.
    // An empty optional plays a cancelled prompt, whereas an empty string is a name like others.
    void addNew(std::optional<std::string> answer)
    {
        dialogs.answerPrompt(std::move(answer));
        catalogue.addNew(dialogs);
    }
};

TEST(SameName, FoldsOnlyAsciiLetters)
{
    struct Case {
        std::string_view a, b;
        bool same;
    };
    // '[' and '{' are 0x20 apart, just like 'A' and 'a', so folding by that bit alone would
    // wrongly equate them. The bytes C4 and E4 differ by the same amount but lie outside ASCII.
    // The NUL case passes its length, since a view made from the bare literal would stop before
    // the NUL.
    const Case cases[] = {
        {"TButton", "tbutton", true},  {"TButton", "TButton ", false}, {"", "", true},
        {"T_x", "T_X", true},          {"T[", "T{", false},            {"\xC4", "\xE4", false},
        {std::string_view("T\0", 2), "T", false},         {"ab", "AB", true},             {"TButton", "TBitBtn", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSameName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST_F(CatalogueFixture, ReadingRules)
{
    struct Case {
        std::string_view name;
        std::string bytes;
        Lines entries;
    };
    const std::string long300(300, 'X');
    // CR LF counts as one line end, so "TEdit\r\n\r\n\nTButton" holds two empty entries, not more.
    // Ctrl-Z keeps the text before it on its line: TMemo stays, TButton is dropped. '_' (0x5F)
    // sorts ahead of letters only when these compare in lower case, as it is below 'a' (0x61) but
    // above 'Z' (0x5A). The length 11 keeps the literal's NUL and what follows it.
    const Case cases[] = {
        {"CR LF", "TEdit\r\nTButton\r\n", {"TButton", "TEdit"}},
        {"LF only", "TEdit\nTButton\n", {"TButton", "TEdit"}},
        {"CR only", "TEdit\rTButton\r", {"TButton", "TEdit"}},
        {"mixed, last line unterminated", "TMemo\rTEdit\nTButton\r\nTLabel", {"TButton", "TEdit", "TLabel", "TMemo"}},
        {"empty lines are entries", "TEdit\r\n\r\n\nTButton", {"", "", "TButton", "TEdit"}},
        {"Ctrl-Z ends the data", "TEdit\r\nTMemo\x1A\r\nTButton\r\n", {"TEdit", "TMemo"}},
        {"long line cut to 255", long300 + "\r\nTEdit", {"TEdit", std::string(255, 'X')}},
        {"control bytes and NUL stay", std::string("T\tab\r\nT\0x\r\n", 11), {std::string("T\0x", 3), "T\tab"}},
        {"zero bytes", "", {}},
        {"case ignored, file order kept among equals", "tedit\nTEDIT\nTEdit\nTbutton\n",
         {"Tbutton", "tedit", "TEDIT", "TEdit"}},
        {"punctuation ahead of letters", "TZ\nT_A\nTa\n", {"T_A", "Ta", "TZ"}},
    };
    for (const auto& c : cases) {
        // One catalogue serves the whole table, so a load that appended to the previous case's
        // entries would show up here.
        loadBytes(c.bytes);
        EXPECT_EQ(catalogue.entries(), c.entries) << c.name;
        EXPECT_EQ(catalogue.selectedIndex(), -1) << c.name;
    }
}

TEST_F(CatalogueFixture, MissingFileFailsAndLeavesItEmpty)
{
    loadBytes("TEdit\n");
    // The file goes away after a good load, so that the list has an entry which the failing load
    // must clear.
    std::filesystem::remove(path);
    EXPECT_EQ(testsupport::messageOf([&] { catalogue.load(); }), "Cannot open file " + path);
    EXPECT_TRUE(catalogue.entries().empty());

    // The first name added creates the file.
    addNew("TEdit");
    EXPECT_EQ(testsupport::readBytes(path), "TEdit\r\n");
}

TEST_F(CatalogueFixture, SaveWritesSortedCrLfLines)
{
    loadBytes("TMemo\nTEdit\n\nTButton");
    addNew("TLabel");
    // The empty entry sorts first and is written as a bare CR LF at the start. TButton,
    // unterminated in the input, gets its line end as well.
    EXPECT_EQ(testsupport::readBytes(path), "\r\nTButton\r\nTEdit\r\nTLabel\r\nTMemo\r\n");
    EXPECT_EQ(catalogue.selectedEntry(), "TLabel");
    EXPECT_EQ(dialogs.shown(), (std::vector<std::string>{"prompt: Add Component to List / Component Name / T / 255"}));
}

TEST_F(CatalogueFixture, AddNewOfAPresentNameOnlySelectsIt)
{
    struct Case {
        std::string_view name;
        std::string file;
        std::string answer;
        int selected;
    };
    // Selected indexes count in the sorted list. "TEdit\nTButton\ntbutton\n" loads as TButton,
    // tbutton, TEdit, and of the two equal names the later one, index 1, is selected.
    const Case cases[] = {
        {"other case", "TEdit\nTButton\n", "tbutton", 0},
        {"listed twice: the later one", "TEdit\nTButton\ntbutton\n", "TBUTTON", 1},
        {"empty entry", "TEdit\n\n", "", 0},
    };
    for (const auto& c : cases) {
        loadBytes(c.file);
        const Lines before = catalogue.entries();
        addNew(c.answer);
        EXPECT_EQ(catalogue.entries(), before) << c.name;
        EXPECT_EQ(catalogue.selectedIndex(), c.selected) << c.name;
        // Not saved: the LF line ends are still there.
        EXPECT_EQ(testsupport::readBytes(path), c.file) << c.name;
    }
    // An unused answer would mean that one of the cases never asked for a name.
    EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(CatalogueFixture, AddNewKeepsTheTextAsEntered)
{
    loadBytes("TEdit\n");
    addNew("");
    addNew(" TEdit ");
    // Blanks are not trimmed, so " TEdit " is a different name from TEdit. It sorts after the
    // empty entry and before TEdit, because a blank is below 'T', which puts it at index 1.
    EXPECT_EQ(catalogue.entries(), (Lines{"", " TEdit ", "TEdit"}));
    EXPECT_EQ(catalogue.selectedIndex(), 1);
    EXPECT_EQ(testsupport::readBytes(path), "\r\n TEdit \r\nTEdit\r\n");
}

TEST_F(CatalogueFixture, CancelledPromptChangesNothing)
{
    // The LF line end in the input is what reveals a needless save at the end of the test.
    loadBytes("TEdit\n");
    catalogue.select(0);
    addNew(std::nullopt);
    EXPECT_EQ(catalogue.entries(), (Lines{"TEdit"}));
    EXPECT_EQ(catalogue.selectedIndex(), 0);
    EXPECT_EQ(testsupport::readBytes(path), "TEdit\n");
}

TEST_F(CatalogueFixture, Remove)
{
    loadBytes("TEdit\nTButton\n");

    catalogue.remove(dialogs); // nothing selected: no question
    EXPECT_TRUE(dialogs.shown().empty());

    // Index 0 is TButton, not the file's first line, as the list is sorted.
    catalogue.select(0);
    dialogs.answerConfirm(false);
    catalogue.remove(dialogs);
    EXPECT_EQ(catalogue.entries(), (Lines{"TButton", "TEdit"}));
    EXPECT_EQ(catalogue.selectedIndex(), 0);
    EXPECT_EQ(testsupport::readBytes(path), "TEdit\nTButton\n");

    // No new select is needed: the refused removal left the selection on TButton.
    dialogs.answerConfirm(true);
    catalogue.remove(dialogs);
    EXPECT_EQ(catalogue.entries(), (Lines{"TEdit"}));
    EXPECT_EQ(catalogue.selectedIndex(), -1);
    EXPECT_EQ(testsupport::readBytes(path), "TEdit\r\n");
    EXPECT_EQ(dialogs.shown(), (std::vector<std::string>{"confirm: Remove TButton?", "confirm: Remove TButton?"}));

    catalogue.select(0);
    dialogs.answerConfirm(true);
    catalogue.remove(dialogs);
    EXPECT_TRUE(catalogue.entries().empty());
    // Removing the last entry leaves a file of zero bytes instead of deleting it, so a later load
    // still finds it.
    EXPECT_EQ(testsupport::readBytes(path), "");
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(CatalogueFixture, FailedSaveKeepsTheChangeInMemoryAndTheFileWhole)
{
    // Where permissions have no effect, the save below would succeed and the expected failure
    // would not occur.
    if (testsupport::permissionsIgnored())
        GTEST_SKIP() << "running as root";
    loadBytes("TMemo\nTButton\n");
    catalogue.select(1); // TMemo
    testsupport::makeReadOnly(path);

    dialogs.answerPrompt("TEdit");
    EXPECT_EQ(testsupport::messageOf([&] { catalogue.addNew(dialogs); }), "Cannot create file " + path);
    EXPECT_EQ(catalogue.entries(), (Lines{"TButton", "TEdit", "TMemo"}));
    // TEdit went in ahead of TMemo and moved it from index 1 to 2; the selection follows the
    // entry, not the number.
    EXPECT_EQ(catalogue.selectedEntry(), "TMemo");
    EXPECT_EQ(testsupport::readBytes(path), "TMemo\nTButton\n");

    dialogs.answerConfirm(true);
    EXPECT_EQ(testsupport::messageOf([&] { catalogue.remove(dialogs); }), "Cannot create file " + path);
    // TEdit was not saved, yet it is still listed: the failing removal takes out TMemo alone and
    // does not fall back to the file's content.
    EXPECT_EQ(catalogue.entries(), (Lines{"TButton", "TEdit"}));
    EXPECT_EQ(catalogue.selectedIndex(), -1);
    EXPECT_EQ(testsupport::readBytes(path), "TMemo\nTButton\n");
}

TEST_F(CatalogueFixture, TwoWindowsOnOneFileLoseNoEntry)
{
    loadBytes("TButton\r\n");
    // Both catalogues have read the file while it held just TButton, so what one saves from here
    // on is unknown to the other's list. They share one dialogs object, which means answers must
    // be queued in the order the two windows ask.
    Catalogue other{path};
    other.load();

    // The other window adds a name; this one, which has not seen it, adds another: the file keeps both, and
    // this window's list shows what the file holds.
    dialogs.answerPrompt("TFromB");
    other.addNew(dialogs);
    addNew("TFromA");
    EXPECT_EQ(testsupport::readBytes(path), "TButton\r\nTFromA\r\nTFromB\r\n");
    EXPECT_EQ(catalogue.entries(), (Lines{"TButton", "TFromA", "TFromB"}));
    EXPECT_EQ(catalogue.selectedEntry(), "TFromA");

    // A name the other window added meanwhile is not written twice, only selected.
    dialogs.answerPrompt("TSame");
    other.addNew(dialogs);
    // The spelling differs on purpose: the match ignores case and the selected entry keeps the
    // file's spelling, TSame.
    addNew("tsame");
    EXPECT_EQ(testsupport::readBytes(path), "TButton\r\nTFromA\r\nTFromB\r\nTSame\r\n");
    EXPECT_EQ(catalogue.selectedEntry(), "TSame");

    // A removal takes out its one entry and keeps what the other window added since.
    dialogs.answerPrompt("TLater");
    other.addNew(dialogs);
    catalogue.select(0);  // TButton
    dialogs.answerConfirm(true);
    catalogue.remove(dialogs);
    EXPECT_EQ(testsupport::readBytes(path), "TFromA\r\nTFromB\r\nTLater\r\nTSame\r\n");
    EXPECT_EQ(catalogue.entries(), (Lines{"TFromA", "TFromB", "TLater", "TSame"}));
    EXPECT_EQ(catalogue.selectedIndex(), -1);

    // An entry the other window removed already leaves the file alone.
    other.load();
    // The reload just before makes index 0 mean TFromA; the list this window had earlier still
    // began with TButton.
    other.select(0);  // TFromA
    dialogs.answerConfirm(true);
    other.remove(dialogs);
    // Taken after the other window's removal, so the comparison shows whether the second removal
    // of TFromA disturbs the remaining lines.
    const std::string before = testsupport::readBytes(path);
    catalogue.select(0);  // TFromA, gone from the file
    dialogs.answerConfirm(true);
    catalogue.remove(dialogs);
    EXPECT_EQ(testsupport::readBytes(path), before);
    EXPECT_EQ(catalogue.entries(), (Lines{"TFromB", "TLater", "TSame"}));
    EXPECT_TRUE(dialogs.allAnswersUsed());
}

// Another window's save that lands between this window's read of the file and its own replacement of it.
std::string* saveBetweenPath = nullptr;
// The hook receives just a step and a path, so its target and the number of saves left are kept at
// namespace scope.
int savesBetween = 0;
// Acts at the Sync step of the chosen path and appends one line there, as a second program would.
// The count drops before the name is built: starting from 2 it writes TOther1, then TOther0, and
// at 0 it stays out of the way so that the save can finish.
void saveBetween(ReplaceStep step, const std::string& path)
{
    if (step != ReplaceStep::Sync || !saveBetweenPath || path != *saveBetweenPath || savesBetween == 0)
        return;
    --savesBetween;
    testsupport::writeBytes(path, testsupport::readBytes(path) + "TOther" + std::to_string(savesBetween) + "\r\n");
}

TEST_F(CatalogueFixture, ASaveOfAnotherWindowWhileThisOneSavesIsKept)
{
    loadBytes("TButton\r\n");
    saveBetweenPath = &path;
    savesBetween = 2;  // twice in a row: this window reads the file again each time
    setReplaceStepHook(saveBetween);
    addNew("TFromA");
    // The hook and the pointer are taken back here because path belongs to this fixture and is
    // destroyed with it; a later save must not reach it.
    setReplaceStepHook(nullptr);
    saveBetweenPath = nullptr;
    // TOther1 was written first, but the merged list is sorted before it is saved, so TOther0
    // precedes it.
    EXPECT_EQ(testsupport::readBytes(path), "TButton\r\nTFromA\r\nTOther0\r\nTOther1\r\n");
    EXPECT_EQ(catalogue.entries(), (Lines{"TButton", "TFromA", "TOther0", "TOther1"}));
    EXPECT_EQ(catalogue.selectedEntry(), "TFromA");
}

TEST_F(CatalogueFixture, RemoveOfOneOfTwoEqualEntriesTakesOneOfThem)
{
    loadBytes("TEdit\nTButton\nTEdit\n");
    // The list is TButton, TEdit, TEdit, so this picks the second of the equal entries; the
    // removal must not take both by comparing names.
    catalogue.select(2);
    dialogs.answerConfirm(true);
    catalogue.remove(dialogs);
    EXPECT_EQ(catalogue.entries(), (Lines{"TButton", "TEdit"}));
    EXPECT_EQ(testsupport::readBytes(path), "TButton\r\nTEdit\r\n");
}

} // namespace
} // namespace quillbox
