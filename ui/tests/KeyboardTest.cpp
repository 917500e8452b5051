// The wizard by keyboard: the whole wizard with keys alone, where the focus goes when a page is shown or the
// focused button is disabled, the keys of the lists, browsing the directory list with keys, and how the
// focused control and the default button look.

#include "WizardWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillbox {
namespace {

constexpr std::string_view tinyForm = "object fmMain: TfmMain\r\n  Left = 8\r\nend\r\n";
constexpr const char* tinyUnit = "unit Main;\r\nend.\r\n";

class Keyboard : public testsupport::WizardWindow {
protected:
    static std::string focusName()
    {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName().toStdString() : "<none>";
    }
    // Tab until the control has the focus; false when a whole round of the chain does not reach it.
    ::testing::AssertionResult tabTo(QWidget* control)
    {
        for (int i = 0; i < 40 && QApplication::focusWidget() != control; ++i)
            key(Qt::Key_Tab);
        if (QApplication::focusWidget() == control)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "Tab does not reach " << control->objectName().toStdString()
                                             << "; the focus is on " << focusName();
    }
    void type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), text); }
};

// The program started in a folder: the directory list shows it first.
class StartedIn {
public:
    explicit StartedIn(const std::filesystem::path& folder) : before_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~StartedIn() { std::filesystem::current_path(before_); }
    StartedIn(const StartedIn&) = delete;
    StartedIn& operator=(const StartedIn&) = delete;

private:
    std::filesystem::path before_;
};

constexpr std::string_view buttonForm = "object fmMain: TfmMain\r\n"
                                        "  object Button1: TButton\r\n"
                                        "  end\r\n"
                                        "end\r\n";
constexpr const char* buttonUnit = "unit Main;\r\n  Button1: TButton;\r\nend.\r\n";

TEST_F(Keyboard, TheWholeWizardFromStartToDoneWithKeysAlone)
{
    const std::string first = addForm("first", buttonForm, buttonUnit);
    const std::string second = addForm("second", buttonForm, buttonUnit);
    const StartedIn started(dir.path());
    TfmMain& w = open();

    // Page 1: backups chosen with the arrow keys in the radio group, then Enter.
    ASSERT_TRUE(tabTo(w.radNoBackup));
    key(Qt::Key_Up);
    EXPECT_TRUE(w.radBackup->isChecked());
    key(Qt::Key_Return);
    ASSERT_EQ(w.NB->pageIndex(), 1);

    // Page 2: the forms folder found by typing and opened by Enter; Enter in the file list adds the selected
    // form and moves on to the next; Delete in the selection list removes the selected entry.
    ASSERT_EQ(focusName(), "dirs");
    type("forms");
    key(Qt::Key_Return);
    ASSERT_EQ(fromQ(w.dirs->directory()), forms());
    EXPECT_EQ(w.NB->pageIndex(), 1);
    ASSERT_TRUE(tabTo(w.files));
    key(Qt::Key_Home);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(texts(w.listF), QStringList({pathFromBytes(first), pathFromBytes(second)}));
    EXPECT_TRUE(w.btnNext->isEnabled());
    ASSERT_TRUE(tabTo(w.listF));
    key(Qt::Key_End);
    key(Qt::Key_Delete);
    EXPECT_EQ(texts(w.listF), QStringList({pathFromBytes(first)}));
    // Del All and Add All by Tab and Space.
    ASSERT_TRUE(tabTo(w.btnDelFAll));
    key(Qt::Key_Space);
    EXPECT_EQ(w.listF->count(), 0);
    EXPECT_FALSE(w.btnNext->isEnabled());
    ASSERT_TRUE(tabTo(w.btnAddAllF));
    key(Qt::Key_Space);
    EXPECT_EQ(w.listF->count(), 2);
    ASSERT_TRUE(tabTo(w.btnNext));
    key(Qt::Key_Return);
    ASSERT_EQ(w.NB->pageIndex(), 2);

    // Page 3: a catalogue name found by typing, taken by Add Source and Add Dest reached with Tab.
    ASSERT_EQ(focusName(), "listC");
    type("TButton");
    ASSERT_EQ(w.listC->currentItem()->text(), "TButton");
    ASSERT_TRUE(tabTo(w.btnSRC));
    key(Qt::Key_Return);
    ASSERT_TRUE(tabTo(w.listC));
    QTest::qWait(QApplication::keyboardInputInterval() + 50);  // a new search, not more of the last one
    type("TBitBtn");
    ASSERT_TRUE(tabTo(w.btnDST));
    key(Qt::Key_Space);
    EXPECT_EQ(*w.SrcNames, Lines{"TButton"});
    EXPECT_EQ(*w.DstNames, Lines{"TBitBtn"});
    // The presets and Delete in the pair list: the ten pairs appended, then removed again from the last one up.
    ASSERT_TRUE(tabTo(w.btnKemraUpg));
    key(Qt::Key_Return);
    ASSERT_EQ(w.list->count(), 11);
    ASSERT_TRUE(tabTo(w.list));
    key(Qt::Key_End);
    // After each removal the focus stays on the last line, where the next Delete removes it.
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Delete);
    EXPECT_EQ(w.list->count(), 1);
    EXPECT_TRUE(w.btnNext->isEnabled());
    ASSERT_TRUE(tabTo(w.btnNext));
    key(Qt::Key_Return);
    ASSERT_EQ(w.NB->pageIndex(), 3);

    // Page 4: Finish, then Done, each by Enter.
    ASSERT_EQ(focusName(), "btnNext");
    key(Qt::Key_Return);
    waitForRun();
    EXPECT_EQ(dialogs.shown(), std::vector<std::string>{"information: Swapped 4 times in 4 file(s)." + unknownUnits({"first", "second"}, {"TBitBtn"})});
    EXPECT_EQ(w.btnNext->text(), "Done");
    EXPECT_EQ(testsupport::formTextOf(first).find("TButton"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("forms/first.DBK")));
    key(Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Keyboard, TheCaptionLettersWorkForEveryButtonThatHasOne)
{
    TfmMain& w = open("TButton\r\n");
    click(w.btnNext);
    w.btnNext->setEnabled(true);
    click(w.btnNext);
    ASSERT_EQ(w.NB->pageIndex(), 2);
    dialogs.answerPrompt("TEdit");
    QTest::keyClick(&w, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(texts(w.listC), QStringList({"TButton", "TEdit"}));
    dialogs.answerConfirm(true);
    QTest::keyClick(&w, Qt::Key_R, Qt::AltModifier);  // Remove the selected catalogue entry
    QTRY_COMPARE(texts(w.listC), QStringList({"TButton"}));
    QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);  // Remove in the pair list, with nothing selected
    QTRY_COMPARE(QString::fromStdString(dialogs.shown().back()), "plain: Select an item to delete.");
    QTest::keyClick(&w, Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(w.NB->pageIndex(), 1);
}

TEST_F(Keyboard, EnterInAListActsOnTheListEvenWithNextEnabled)
{
    addForm("main", tinyForm, tinyUnit);
    std::filesystem::create_directories(forms() + "/sub");
    TfmMain& w = open();
    click(w.btnNext);
    browseForms();
    doubleClickRow(w.files, 0);
    ASSERT_TRUE(w.btnNext->isEnabled());

    // The directory list opens the selected folder.
    w.dirs->setFocus();
    QTest::keyClicks(w.dirs, "sub");
    key(Qt::Key_Return);
    EXPECT_EQ(fromQ(w.dirs->directory()), forms() + "/sub");
    EXPECT_EQ(w.NB->pageIndex(), 1);
    // The file list adds the selected form (here again: listed once, Next stays enabled).
    browseForms();
    w.files->setFocus();
    key(Qt::Key_Home);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w.NB->pageIndex(), 1);
    EXPECT_EQ(w.listF->count(), 1);
    // The selection list has nothing of its own to do on Enter: Next goes on.
    w.listF->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(w.NB->pageIndex(), 2);
}

TEST_F(Keyboard, OnlyTheButtonEnterPressesLooksLikeTheDefault)
{
    TfmMain& w = open();
    const auto defaults = [&] {
        std::string names;
        for (PushButton* b : {w.btnBack, w.btnNext, w.btnCancel})
            if (b->isDefault())
                names += b->objectName().toStdString() + " ";
        return names;
    };
    w.radNoBackup->setFocus();
    EXPECT_EQ(defaults(), "btnNext ");
    w.btnCancel->setFocus();
    EXPECT_EQ(defaults(), "btnCancel ");
    click(w.btnNext);  // the focus goes to the directory list, which acts on Enter itself
    ASSERT_EQ(focusName(), "dirs");
    EXPECT_EQ(defaults(), "");
    w.btnBack->setFocus();
    EXPECT_EQ(defaults(), "btnBack ");
    w.btnaddF->setFocus();
    EXPECT_EQ(defaults(), "");
    w.listF->setFocus();
    EXPECT_EQ(defaults(), "btnNext ");
}

TEST_F(Keyboard, TheFocusedControlIsDrawnAsFocused)
{
    TfmMain& w = open();
    const auto drawn = [](QWidget* control) { return control->grab().toImage(); };

    // Next focused against Next as the unfocused default button.
    w.radNoBackup->setFocus();
    ASSERT_TRUE(w.btnNext->isDefault());
    const QImage defaultNext = drawn(w.btnNext);
    w.btnNext->setFocus();
    EXPECT_NE(drawn(w.btnNext), defaultNext);
    const QImage cancelUnfocused = drawn(w.btnCancel);
    w.btnCancel->setFocus();
    EXPECT_NE(drawn(w.btnCancel), cancelUnfocused);

    // An empty list, a speed button.
    click(w.btnNext);
    ASSERT_EQ(w.listF->count(), 0);
    const QImage emptyList = drawn(w.listF);
    w.listF->setFocus();
    EXPECT_NE(drawn(w.listF), emptyList);
    const QImage addAll = drawn(w.btnAddAllF);
    w.btnAddAllF->setFocus();
    EXPECT_NE(drawn(w.btnAddAllF), addAll);
    // A list whose current row is selected: the focus frame stands on that row.
    ASSERT_TRUE(w.dirs->currentItem() && w.dirs->currentItem()->isSelected());
    const QImage folders = drawn(w.dirs);
    w.dirs->setFocus();
    EXPECT_NE(drawn(w.dirs), folders);
}

TEST_F(Keyboard, AShownPageTakesTheFocusSoThatEnterNeverReachesCancel)
{
    addForm("main", tinyForm, tinyUnit);
    TfmMain& w = open();

    // Next clicked with the mouse takes the focus, then disables itself on the files page.
    click(w.btnNext);
    ASSERT_EQ(w.NB->pageIndex(), 1);
    EXPECT_EQ(focusName(), "dirs");
    key(Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.NB->pageIndex(), 1);

    browseForms();
    doubleClickRow(w.files, 0);
    ASSERT_TRUE(w.btnNext->isEnabled());
    click(w.btnNext);
    ASSERT_EQ(w.NB->pageIndex(), 2);
    EXPECT_EQ(focusName(), "listC");
    key(Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.NB->pageIndex(), 2);

    // Back shows the files page again, then the first page, where Back is disabled.
    click(w.btnBack);
    ASSERT_EQ(w.NB->pageIndex(), 1);
    EXPECT_EQ(focusName(), "dirs");
    click(w.btnBack);
    ASSERT_EQ(w.NB->pageIndex(), 0);
    EXPECT_EQ(focusName(), "radNoBackup");
    // Enter in the radio button goes on with Next, as in any control but a push button.
    key(Qt::Key_Return);
    EXPECT_EQ(w.NB->pageIndex(), 1);
    EXPECT_EQ(focusName(), "dirs");
}

TEST_F(Keyboard, TheLastPageLeavesTheFocusOnFinish)
{
    TfmMain& w = open();
    click(w.btnNext);
    w.btnNext->setEnabled(true);  // as an accepted file does
    click(w.btnNext);
    w.btnNext->setEnabled(true);  // as a completed pair does
    click(w.btnNext);
    ASSERT_EQ(w.NB->pageIndex(), 3);
    EXPECT_EQ(focusName(), "btnNext");
    EXPECT_EQ(w.btnNext->text(), "Finish");
}

TEST_F(Keyboard, TheDirectoryListIsBrowsedByTypingHomeEndPageAndBackspace)
{
    for (const char* name : {"alpha", "beta", "Bravo", "charlie"})
        std::filesystem::create_directories(forms() + "/" + name);
    TfmMain& w = open();
    click(w.btnNext);
    browseForms();
    ASSERT_EQ(focusName(), "dirs");
    const auto shown = [&] { return w.dirs->currentItem()->text().trimmed().toStdString(); };
    const auto pause = [] { QTest::qWait(QApplication::keyboardInputInterval() + 50); };

    QTest::keyClicks(w.dirs, "b");
    EXPECT_EQ(shown(), "beta");
    QTest::keyClicks(w.dirs, "b");  // the same letter again: the next folder with it
    EXPECT_EQ(shown(), "Bravo");
    pause();
    QTest::keyClicks(w.dirs, "al");
    EXPECT_EQ(shown(), "alpha");
    pause();
    QTest::keyClicks(w.dirs, "BR");
    EXPECT_EQ(shown(), "Bravo");
    pause();
    QTest::keyClicks(w.dirs, "x");  // no folder: the selection stays
    EXPECT_EQ(shown(), "Bravo");

    key(Qt::Key_End);
    EXPECT_EQ(shown(), "charlie");
    key(Qt::Key_Home);
    EXPECT_EQ(w.dirs->currentRow(), 0);
    key(Qt::Key_PageDown);
    EXPECT_GT(w.dirs->currentRow(), 0);
    key(Qt::Key_PageUp);
    EXPECT_EQ(w.dirs->currentRow(), 0);

    // Backspace opens the parent folder, and the file list follows.
    key(Qt::Key_Backspace);
    EXPECT_EQ(w.dirs->directory(), pathFromBytes(dir.path().string()));
    EXPECT_EQ(w.files->directory(), w.dirs->directory());
    EXPECT_EQ(shown(), dir.path().filename().string());
    // Enter opens the selected folder again (Next is disabled, so the key stays with the list).
    QTest::keyClicks(w.dirs, "f");
    key(Qt::Key_Return);
    EXPECT_EQ(w.dirs->directory(), pathFromBytes(forms()));
    EXPECT_TRUE(w.isVisible());
}

} // namespace
} // namespace quillbox
