// The wizard by keyboard: where the focus goes when a page is shown or the focused button is disabled, and
// browsing the directory list with keys.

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
};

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
