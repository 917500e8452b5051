// Pages 2 and 3 of the real window: the buttons pressed with the mouse, the list boxes read back.

#include "PairList.h"
#include "WizardWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

namespace quillbox {
namespace {

using Shown = std::vector<std::string>;

// The FilesPage tests stop at page 2 and swap nothing, so this pair needs no component for a swap
// to change.
constexpr std::string_view tinyForm = "object fmMain: TfmMain\r\n  Left = 8\r\nend\r\n";
constexpr const char* tinyUnit = "unit Main;\r\nend.\r\n";

// Starts each test on page 2 with three forms in the file list, in fixed rows: 0 is lone.DFM,
// which has no unit, 1 is main.DFM and 2 is other.DFM. The tests click by row number, so another
// form added here, or another sort order, would shift what they click.
class FilesPage : public testsupport::WizardWindow {
protected:
    // The forms are written before browseForms() lists the folder. The ASSERTs guard every row
    // number used later: a fatal failure in SetUp keeps GoogleTest from running the test body.
    void SetUp() override
    {
        main = addForm("main", tinyForm, tinyUnit);
        other = addForm("other", tinyForm, tinyUnit);
        // The null unit leaves this form without its .pas, which makes it the one that gets
        // refused.
        lone = addForm("lone", tinyForm, nullptr);
        TfmMain& w = open();
        click(w.btnNext);
        ASSERT_EQ(w.NB->pageIndex(), 1);
        browseForms();
        // Form files only, sorted: no unit file can be taken for a form.
        ASSERT_EQ(w.files->fileNames(), QStringList({"lone.DFM", "main.DFM", "other.DFM"}));
    }
    // Builds the text expected in listF, in the order given. It takes pointers because an
    // initializer_list cannot hold references and a list of strings would copy them.
    QStringList paths(std::initializer_list<const std::string*> forms) const
    {
        QStringList all;
        for (const std::string* f : forms)
            all << pathFromBytes(*f);
        return all;
    }

    std::string main, other, lone;
};

TEST_F(FilesPage, AddWalksDownTheFileListAcceptingFormsWithTheirUnit)
{
    TfmMain& w = *window;
    // Row 0 is lone.DFM: the refusal must leave the accepted list empty, the selection where it
    // was and Next disabled.
    clickRow(w.files, 0);
    click(w.btnaddF);
    EXPECT_EQ(dialogs.shown(), Shown{"error: PAS file not found for this form file."});
    EXPECT_EQ(w.listF->count(), 0);
    EXPECT_EQ(selectedRow(w.files), 0);
    EXPECT_FALSE(w.btnNext->isEnabled());

    // The record of boxes builds up until it is cleared. Clearing it here lets the empty check
    // further down cover each of the steps in between.
    dialogs.clear();
    clickRow(w.files, 1);
    click(w.btnaddF);
    EXPECT_EQ(texts(w.listF), paths({&main}));
    // Accepting row 1 moves the selection to row 2, so the next press of the button takes
    // other.DFM without another click in the list.
    EXPECT_EQ(selectedRow(w.files), 2);
    EXPECT_TRUE(w.btnNext->isEnabled());

    // The last file: appended, and the selection stays on it.
    click(w.btnaddF);
    EXPECT_EQ(texts(w.listF), paths({&main, &other}));
    EXPECT_EQ(selectedRow(w.files), 2);
    // Listed already: not twice, but accepted.
    w.btnNext->setEnabled(false);
    // Next was enabled by the earlier additions. It has been switched off by hand so that the
    // check below can tell whether accepting a listed form enables it again.
    click(w.btnaddF);
    EXPECT_EQ(texts(w.listF), paths({&main, &other}));
    EXPECT_TRUE(w.btnNext->isEnabled());
    EXPECT_TRUE(dialogs.shown().empty());

    // Nothing selected: nothing happens.
    w.files->clearSelection();
    // In Qt, clearing the selection leaves the current row in place, so both are reset to be sure
    // the button finds no file to take.
    w.files->setCurrentRow(-1);
    click(w.btnaddF);
    EXPECT_EQ(w.listF->count(), 2);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(FilesPage, DoubleClickOnAFileAddsIt)
{
    TfmMain& w = *window;
    doubleClickRow(w.files, 2);
    EXPECT_EQ(texts(w.listF), paths({&other}));
    EXPECT_TRUE(w.btnNext->isEnabled());
}

TEST_F(FilesPage, AddAllReportsTheLoneFormAndTakesTheRestInOrder)
{
    TfmMain& w = *window;
    clickRow(w.files, 1);
    click(w.btnAddAllF);
    EXPECT_EQ(dialogs.shown(), Shown{"error: PAS file not found for this form file."});
    EXPECT_EQ(texts(w.listF), paths({&main, &other}));
    // Add All leaves the selection on the row clicked before it, whereas adding a single file
    // moves it down.
    EXPECT_EQ(selectedRow(w.files), 1);
    EXPECT_TRUE(w.btnNext->isEnabled());

    // Again: every lone form is reported again, nothing is listed twice.
    dialogs.clear();
    click(w.btnAddAllF);
    EXPECT_EQ(dialogs.shown(), Shown{"error: PAS file not found for this form file."});
    EXPECT_EQ(w.listF->count(), 2);
}

// Uses a refused form on either side of the two accepted ones, so that the second box opens when
// there is already something to show in the list.
TEST_F(FilesPage, AddAllShowsEachAcceptedFormBeforeTheBoxOfALaterOne)
{
    TfmMain& w = *window;
    addForm("zlone", tinyForm, nullptr);
    // The list was read in SetUp, before zlone was written, so it has to read the folder again.
    w.files->refresh();
    ASSERT_EQ(w.files->fileNames(), QStringList({"lone.DFM", "main.DFM", "other.DFM", "zlone.DFM"}));
    std::vector<QStringList> listed;
    std::vector<bool> nextEnabled;
    // Takes a snapshot of the page while each error box is up. Checking after the click would only
    // show the final state, which is the same whether the list is filled step by step or all at
    // once.
    dialogs.whileErrorShown = [&] {
        listed.push_back(texts(w.listF));
        nextEnabled.push_back(w.btnNext->isEnabled());
    };
    click(w.btnAddAllF);
    // The box for lone.DFM comes first, with nothing accepted yet. The one for zlone.DFM comes
    // after main and other, so both are listed and Next is enabled by then.
    EXPECT_EQ(listed, (std::vector<QStringList>{{}, paths({&main, &other})}));
    EXPECT_EQ(nextEnabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(texts(w.listF), paths({&main, &other}));
}

TEST_F(FilesPage, DelAndDelAllEmptyTheListAndThenDisableNext)
{
    TfmMain& w = *window;
    click(w.btnAddAllF);
    clickRow(w.listF, 0);
    click(w.btndelF);
    EXPECT_EQ(texts(w.listF), paths({&other}));
    // Deleting leaves no row selected, which is what makes the second press below a press without
    // a selection.
    EXPECT_EQ(selectedRow(w.listF), -1);
    EXPECT_TRUE(w.btnNext->isEnabled());
    // No entry selected: Del does nothing.
    click(w.btndelF);
    EXPECT_EQ(w.listF->count(), 1);
    clickRow(w.listF, 0);
    click(w.btndelF);
    EXPECT_EQ(w.listF->count(), 0);
    EXPECT_FALSE(w.btnNext->isEnabled());

    // Fills the list again, because Del All has to be seen to disable Next by itself.
    click(w.btnAddAllF);
    ASSERT_TRUE(w.btnNext->isEnabled());
    click(w.btnDelFAll);
    EXPECT_EQ(w.listF->count(), 0);
    EXPECT_FALSE(w.btnNext->isEnabled());
}

TEST_F(FilesPage, OpeningADirectoryInTheDirectoryListShowsItsForms)
{
    TfmMain& w = *window;
    w.dirs->setDirectory(pathFromBytes(dir.path().string()));
    // The forms lie one level down in "forms", so the test directory itself lists none.
    EXPECT_TRUE(w.files->fileNames().isEmpty());
    // Subdirectories stand indented one step below the last of the directory's path components.
    const auto depth = std::distance(dir.path().begin(), dir.path().end());
    // The root counts as a path component. For a directory /tmp/x the components are "/", "tmp"
    // and "x", so depth is 3 and the row looked for is "forms" behind six blanks.
    const int row = rowOf(w.dirs, QStringLiteral("  ").repeated(depth) + "forms");
    ASSERT_GE(row, 0) << texts(w.dirs).join('|').toStdString();
    doubleClickRow(w.dirs, row);
    EXPECT_EQ(w.files->fileNames(), QStringList({"lone.DFM", "main.DFM", "other.DFM"}));
    clickRow(w.files, 1);
    click(w.btnaddF);
    EXPECT_EQ(texts(w.listF), paths({&main}));
}

// Names in an 8-bit encoding other than UTF-8 (here Latin-1 bytes), which the system keeps as bytes.
class EightBitNames : public testsupport::WizardWindow {};

// Covers both places for such a name: one form has it in its file name, the other in its folder.
// The boxes and lists show decoded text, while the files must still be found by their original
// bytes.
TEST_F(EightBitNames, FoldersAndFormsNamedInLatin1AreListedAcceptedAndSwapped)
{
    constexpr std::string_view buttonForm = "object fmMain: TfmMain\r\n  object B: TButton\r\n  end\r\nend\r\n";
    constexpr const char* buttonUnit = "unit U;\r\n  B: TButton;\r\nend.\r\n";
    // The escape \xE9 ends before 't' because that is not a hex digit. A letter from a to f
    // straight after it would be read as part of the escape.
    const std::string inAscii = addForm("\xE9t\xE9", buttonForm, buttonUnit);
    const std::string latin1Folder = forms() + "/lat\xE9";
    // Made before the window lists the forms folder, so that the directory list has a row for it.
    std::filesystem::create_directories(latin1Folder);
    const std::string inLatin1 = testsupport::writeFormPair(latin1Folder + "/Main", buttonForm, buttonUnit);

    TfmMain& w = open();
    click(w.btnNext);
    browseForms();
    // Shown decoded, kept as the bytes the listing gave.
    EXPECT_EQ(w.files->fileNames(), QStringList({QString::fromUtf8("\u00E9t\u00E9.DFM")}));
    EXPECT_EQ(w.files->fileNamePaths(), Lines{"\xE9t\xE9.DFM"});
    clickRow(w.files, 0);
    click(w.btnaddF);
    // GoogleTest evaluates the streamed part only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front();

    // The list holds one row for each component of the path plus this single subfolder, so count()
    // - 1 is the subfolder's depth. A second subfolder in forms would make the indent wrong.
    const int folder = rowOf(w.dirs, QStringLiteral("  ").repeated(w.dirs->count() - 1) + QString::fromUtf8("lat\u00E9"));
    ASSERT_GE(folder, 0) << texts(w.dirs).join('|').toStdString();
    doubleClickRow(w.dirs, folder);
    EXPECT_EQ(w.dirs->directoryPath(), latin1Folder);
    ASSERT_EQ(w.files->fileNames(), QStringList({"Main.DFM"}));
    clickRow(w.files, 0);
    click(w.btnaddF);
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front();
    EXPECT_EQ(texts(w.listF), QStringList({pathFromBytes(inAscii), pathFromBytes(inLatin1)}));
    EXPECT_TRUE(texts(w.listF).front().endsWith(QString::fromUtf8("/\u00E9t\u00E9.DFM")));

    click(w.btnNext);
    makePair("TButton", "TBitBtn");
    click(w.btnNext);
    finish();
    // Each of the two forms has one changed line in the form and one in the unit: 2 x 2 = 4
    // changes, in four files.
    EXPECT_EQ(dialogs.shown(),
              Shown{"information: Swapped 4 times in 4 file(s)." + unknownUnits({"\xE9t\xE9", "lat\xE9/Main"}, {"TBitBtn"})});
    for (const std::string& form : {inAscii, inLatin1})
        EXPECT_NE(testsupport::formTextOf(form).find("TBitBtn"), std::string::npos);
}

// Starts each test on page 3 with a catalogue of three names and no accepted form. Next is enabled
// by hand to get past page 2, so these tests cover the pairs and the catalogue but cannot go on to
// a real run.
class PairsPage : public testsupport::WizardWindow {
protected:
    void SetUp() override
    {
        // Given out of order on purpose: the list must show the names sorted.
        TfmMain& w = open("TButton\r\nTLabel\r\nTBitBtn\r\n");
        click(w.btnNext);
        w.btnNext->setEnabled(true);  // as an accepted file does
        click(w.btnNext);
        ASSERT_EQ(w.NB->pageIndex(), 2);
    }
    // Reads the raw bytes, so the CR LF breaks and the order of the names are compared too.
    std::string catalogueFile() const { return testsupport::readBytes(dir.file("tarnwick.cmp")); }
};

TEST_F(PairsPage, AddNewAsksForTheNameAndSavesTheCatalogue)
{
    TfmMain& w = *window;
    EXPECT_EQ(texts(w.listC), QStringList({"TBitBtn", "TButton", "TLabel"}));
    // The answer is queued first because the prompt is asked and answered during the click.
    dialogs.answerPrompt("TMemo");
    click(w.btnaddC);
    EXPECT_EQ(dialogs.shown(), Shown{"prompt: Add Component to List / Component Name / T / 255"});
    EXPECT_EQ(texts(w.listC), QStringList({"TBitBtn", "TButton", "TLabel", "TMemo"}));
    EXPECT_EQ(selectedRow(w.listC), 3);
    EXPECT_EQ(catalogueFile(), "TBitBtn\r\nTButton\r\nTLabel\r\nTMemo\r\n");

    // The same name in another case: the entry there is selected, the file is left alone.
    testsupport::writeBytes(dir.file("tarnwick.cmp"), "untouched");
    dialogs.answerPrompt("tbutton");
    click(w.btnaddC);
    EXPECT_EQ(texts(w.listC).size(), 4);
    EXPECT_EQ(selectedRow(w.listC), 1);
    // Any save would have replaced this marker text, so finding it intact shows that the file was
    // not written.
    EXPECT_EQ(catalogueFile(), "untouched");

    // A cancelled prompt changes nothing.
    dialogs.answerPrompt(std::nullopt);
    click(w.btnaddC);
    EXPECT_EQ(texts(w.listC).size(), 4);
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_FALSE(w.btnNext->isEnabled());
}

// The new name stays in the list although the save fails. TLabel was in row 2 of three, and
// TAction sorts ahead of it, so its row becomes 3.
TEST_F(PairsPage, AddNewThatCannotSaveShowsTheNewEntryUnselected)
{
    if (testsupport::permissionsIgnored())
        GTEST_SKIP() << "permissions do not hold for this user";
    TfmMain& w = *window;
    testsupport::makeReadOnly(dir.file("tarnwick.cmp"));
    clickText(w.listC, "TLabel");
    dialogs.answerPrompt("TAction");
    click(w.btnaddC);
    // The prompt is recorded first, so the failure is the last entry.
    EXPECT_EQ(dialogs.shown().back(), "failure: Cannot create file " + dir.file("tarnwick.cmp") + ".");
    EXPECT_EQ(texts(w.listC), QStringList({"TAction", "TBitBtn", "TButton", "TLabel"}));
    // The selection stays on its entry, which moved down one row.
    EXPECT_EQ(selectedRow(w.listC), 3);
}

TEST_F(PairsPage, RemoveAsksAndSavesTheCatalogue)
{
    TfmMain& w = *window;
    click(w.btnRemC);  // nothing selected: no question
    EXPECT_TRUE(dialogs.shown().empty());

    clickText(w.listC, "TButton");
    // Answering no must keep both the entry and its selection: the second press asks about TButton
    // again without a new click.
    dialogs.answerConfirm(false);
    click(w.btnRemC);
    EXPECT_EQ(texts(w.listC).size(), 3);
    dialogs.answerConfirm(true);
    click(w.btnRemC);
    EXPECT_EQ(dialogs.shown(), Shown({"confirm: Remove TButton?", "confirm: Remove TButton?"}));
    EXPECT_EQ(texts(w.listC), QStringList({"TBitBtn", "TLabel"}));
    EXPECT_EQ(selectedRow(w.listC), -1);
    EXPECT_EQ(catalogueFile(), "TBitBtn\r\nTLabel\r\n");
}

TEST_F(PairsPage, TheClickedCatalogueRowIsTheNameTaken)
{
    // '_' sorts ahead of the letters: the rows must be in the catalogue's own order for a click to take the
    // name under the mouse.
    TfmMain& w = open("tb\r\nTA\r\nT_B\r\n");
    click(w.btnNext);
    w.btnNext->setEnabled(true);
    click(w.btnNext);
    // Letter case is ignored by comparing in lower case: '_' (95) comes before 'a' (97) but after
    // 'A' (65), so an upper-case comparison would put TA first.
    EXPECT_EQ(texts(w.listC), QStringList({"T_B", "TA", "tb"}));
    clickText(w.listC, "TA");
    click(w.btnSRC);
    clickText(w.listC, "T_B");
    click(w.btnDST);
    EXPECT_EQ(*w.SrcNames, Lines{"TA"});
    EXPECT_EQ(*w.DstNames, Lines{"T_B"});
    dialogs.answerPrompt("T_A");
    click(w.btnaddC);
    EXPECT_EQ(texts(w.listC), QStringList({"T_A", "T_B", "TA", "tb"}));
    EXPECT_EQ(selectedRow(w.listC), 0);
}

TEST_F(PairsPage, PairsAreBuiltFromTheCatalogueWithEveryRefusal)
{
    TfmMain& w = *window;
    // The arguments are destination first, then source, although the line shows the source on the
    // left.
    const QString pairLine = toQ(FormatPairLine("TBitBtn", "TButton", pairLineColumn));
    struct Step {
        const char* selectInCatalogue;  // nothing when null
        int selectLine;                 // -2 leaves the line selection as it is
        SpeedButton* TfmMain::*button;
        const char* message;            // nothing when null
        QStringList lines;
        bool nextEnabled;
    };
    const Step steps[] = {
        {nullptr, -2, &TfmMain::btnSRC, "Select a component.", {}, false},
        {nullptr, -2, &TfmMain::btnDST, "Select a component.", {}, false},
        {"TButton", -2, &TfmMain::btnDST, "Select Source First.", {}, false},
        {"TButton", -2, &TfmMain::btnSRC, nullptr, {"TButton"}, false},
        {"TLabel", -2, &TfmMain::btnSRC, "Add Destination.", {"TButton"}, false},
        {nullptr, -2, &TfmMain::btnKemraUpg, "Add Destination.", {"TButton"}, false},
        {"TButton", -2, &TfmMain::btnDST, "Source and Destination can't be the same!", {"TButton"}, false},
        {"TBitBtn", -1, &TfmMain::btnDST, "Select Source First.", {"TButton"}, false},
        {"TBitBtn", 0, &TfmMain::btnDST, nullptr, {pairLine}, true},
        {"TBitBtn", -2, &TfmMain::btnDST, "Select Source First.", {pairLine}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << (w.*step.button)->text().toStdString() << " with "
                                        << (step.selectInCatalogue ? step.selectInCatalogue : "nothing"));
        dialogs.clear();
        if (step.selectInCatalogue)
            clickText(w.listC, step.selectInCatalogue);
        else
            w.listC->clearSelection();
        if (step.selectLine == -1)
            w.list->clearSelection();
        else if (step.selectLine >= 0)
            clickRow(w.list, step.selectLine);
        click(w.*step.button);
        EXPECT_EQ(dialogs.shown(), step.message ? Shown{std::string("plain: ") + step.message} : Shown{});
        EXPECT_EQ(texts(w.list), step.lines);
        EXPECT_EQ(w.btnNext->isEnabled(), step.nextEnabled);
    }
    // The completed pair's line stays selected, and the pair lists hold the names.
    EXPECT_EQ(selectedRow(w.list), 0);
    EXPECT_EQ(*w.SrcNames, Lines{"TButton"});
    EXPECT_EQ(*w.DstNames, Lines{"TBitBtn"});
}

TEST_F(PairsPage, PresetAppendsTenPairsAndRemoveDeletesUntilNextIsDisabled)
{
    TfmMain& w = *window;
    click(w.btnKemraUpg);
    ASSERT_EQ(w.list->count(), 10);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_TRUE(w.btnNext->isEnabled());
    EXPECT_EQ(w.list->item(7)->text(), toQ(FormatPairLine("TkmListBox", "TKemraListBox", pairLineColumn)));
    // A literal column, since the expected text above comes from the same formatting function and
    // would move along with it.
    EXPECT_EQ(w.list->item(7)->text().indexOf("TkmListBox"), 23);
    click(w.btnKemraUpg);
    EXPECT_EQ(w.list->count(), 20);
    EXPECT_EQ(w.SrcNames->size(), 20u);

    click(w.btnRemoveSD);  // no line selected
    EXPECT_EQ(dialogs.shown(), Shown{"plain: Select an item to delete."});
    EXPECT_EQ(w.list->count(), 20);

    clickRow(w.list, 1);
    click(w.btnRemoveSD);
    EXPECT_EQ(w.list->count(), 19);
    EXPECT_EQ(selectedRow(w.list), -1);
    // Removing row 1 moves the third pair up into its place. Both name lists must lose the same
    // index as the shown list, or sources and destinations would no longer match.
    EXPECT_EQ(w.SrcNames->at(1), "TLiveCreate");
    EXPECT_EQ(w.DstNames->at(1), "TkmLiveCreate");
    // Stops at one line so that Next can be checked as enabled after every removal inside the
    // loop; the last removal, which disables it, is checked separately. Each round clicks a row
    // first because a removal clears the selection.
    while (w.list->count() > 1) {
        clickRow(w.list, 0);
        click(w.btnRemoveSD);
        ASSERT_TRUE(w.btnNext->isEnabled());
    }
    clickRow(w.list, 0);
    click(w.btnRemoveSD);
    EXPECT_EQ(w.list->count(), 0);
    EXPECT_TRUE(w.SrcNames->empty());
    EXPECT_TRUE(w.DstNames->empty());
    EXPECT_FALSE(w.btnNext->isEnabled());
}

TEST_F(PairsPage, RemovingACompletePairKeepsTheWaitingSourceWaitingOneLineHigher)
{
    TfmMain& w = *window;
    clickText(w.listC, "TButton");
    click(w.btnSRC);
    clickText(w.listC, "TBitBtn");
    click(w.btnDST);
    clickText(w.listC, "TLabel");
    click(w.btnSRC);
    // Row 0 is the complete pair TButton to TBitBtn, and row 1 is TLabel, still waiting for its
    // destination.
    clickRow(w.list, 0);
    click(w.btnRemoveSD);
    EXPECT_EQ(texts(w.list), QStringList{"TLabel"});
    EXPECT_TRUE(w.btnNext->isEnabled());
    clickRow(w.list, 0);
    clickText(w.listC, "TButton");
    // The waiting source is now in row 0. If its old row 1 were still remembered, this destination
    // would be refused or put in the wrong place.
    click(w.btnDST);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(texts(w.list), QStringList{toQ(FormatPairLine("TButton", "TLabel", pairLineColumn))});
}

} // namespace
} // namespace quillbox
