/*
 * Checks the main window from construction to destruction: its start state, layout, page moves,
 * keyboard handling, help requests and catalogue loading. Window tests share a fixture that builds
 * the window on a temporary directory and gives it dialogs and a help object that record what they
 * are asked. Tests that send keys first show and activate the window, because focus depends on it;
 * the others inspect it unshown. The closing tests need no window and cover the program directory,
 * the form's text and binary conversions, and the guard that turns exceptions into error boxes.
 */
#include "files/FileIo.h"
#include "form/Conversions.h"
#include "swap/FormFileIo.h"
#include "Main.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <tuple>
#include <vector>

namespace quillbox {
namespace {

using testsupport::ScriptedDialogs;
using testsupport::TempDir;

struct HelpRequest {
    std::string file;
    int context;
    QWidget* owner;
};

// Stands in for the help viewer by appending each request to a list. Nothing empties the list by
// itself, so a test that counts requests clears it first.
class RecordingHelp : public Help {
public:
    std::vector<HelpRequest> requests;
    void showTopic(const std::string& helpFile, int context, QWidget* owner) override
    {
        requests.push_back({helpFile, context, owner});
    }
};

// The window is declared last and so destroyed first, while the directory, dialogs and help object
// passed to its constructor still exist. Keep that order when adding members.
class MainWindow : public ::testing::Test {
protected:
    // The window of a program in dir; the catalogue, if given, is written beside it first.
    TfmMain& open(const std::string* catalogue = nullptr)
    {
        // A null pointer leaves the file missing, while an empty string writes an empty file. The
        // tests expect an error box for the first and none for the second. The file must exist
        // before the constructor runs, as the list is already filled when this function returns.
        if (catalogue)
            testsupport::writeBytes(dir.file("tarnwick.cmp"), *catalogue);
        // A second call in the same test replaces the window, so references returned earlier must
        // not be used afterwards. The new window is built before the old one is destroyed.
        window = std::make_unique<TfmMain>(dialogs, help, dir.file("quillbox"));
        return *window;
    }
    // Shown and active, so that focus and keys behave as on a desktop.
    TfmMain& openShown(const std::string& catalogue = "TButton\r\n")
    {
        TfmMain& w = open(&catalogue);
        w.show();
        QApplication::setActiveWindow(&w);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    TempDir dir;
    ScriptedDialogs dialogs;
    RecordingHelp help;
    std::unique_ptr<TfmMain> window;
};

TEST_F(MainWindow, MissingCatalogueGivesOneErrorBoxAndAUsableWindow)
{
    TfmMain& w = open();
    // Comparing the whole list proves both the text and that there was exactly one box.
    ASSERT_EQ(dialogs.shown(), std::vector<std::string>{"failure: Cannot open file " + dir.file("tarnwick.cmp") + "."});
    EXPECT_EQ(w.AppDir, dir.path().string() + "/");
    EXPECT_EQ(w.listC->count(), 0);
    // Fatal, because the next line dereferences the pointer.
    ASSERT_TRUE(w.SrcNames && w.DstNames);
    EXPECT_TRUE(w.SrcNames->empty());
    EXPECT_EQ(w.NB->pageIndex(), 0);
    EXPECT_FALSE(w.btnBack->isEnabled());
    EXPECT_TRUE(w.btnNext->isEnabled());
    w.btnNext->click();
    EXPECT_EQ(w.NB->pageIndex(), 1);
    // The count is still one after a page move, so moving on does not raise the error again.
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

TEST_F(MainWindow, CatalogueShowsSortedWithoutABox)
{
    // Mixes the line ends CR LF, LF and CR, and puts a 0x1A byte before the last name. That byte
    // ends the text, so TLost must not appear.
    const std::string catalogue = "TSpeedButton\r\nTbitBtn\nTButton\rTEdit\r\n\x1ATLost\r\n";
    TfmMain& w = open(&catalogue);
    EXPECT_TRUE(dialogs.shown().empty());
    // The order ignores case: TbitBtn precedes TButton because i sorts before u. A byte-wise sort
    // would put TbitBtn last, since lower-case b follows every capital.
    EXPECT_EQ(w.listC->texts(), QStringList({"TbitBtn", "TButton", "TEdit", "TSpeedButton"}));

    const std::string empty;
    dialogs.clear();
    // This destroys the first window, so w is not used from here on.
    TfmMain& second = open(&empty);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(second.listC->count(), 0);
}

TEST_F(MainWindow, StartState)
{
    TfmMain& w = open();
    EXPECT_EQ(w.windowTitle(), "Delphi Quillbox");
    EXPECT_EQ(w.NB->pageNames(), QStringList({"Page1", "Page2", "Page3", "Page4"}));
    EXPECT_EQ(w.btnBack->text(), "< &Back");
    EXPECT_EQ(w.btnNext->text(), "Next >");
    EXPECT_EQ(w.btnCancel->text(), "Cancel");
    EXPECT_TRUE(w.btnNext->isDefault());
    EXPECT_TRUE(w.btnCancel->isCancel());
    EXPECT_TRUE(w.radNoBackup->isChecked());
    EXPECT_FALSE(w.radBackup->isChecked());
    EXPECT_EQ(w.listF->count(), 0);
    EXPECT_EQ(w.list->count(), 0);
    EXPECT_EQ(w.panfile->caption(), "<none>");
    EXPECT_EQ(w.panstat->caption(), "<not started>");
    EXPECT_EQ(w.panChg->caption(), "<none>");
    // The caption is a single space, not an empty string.
    EXPECT_EQ(w.panDone->caption(), " ");
    // The window has not been shown, so isVisible would be false for every control. isVisibleTo
    // asks whether the panel would appear if the window did.
    EXPECT_FALSE(w.panDone->isVisibleTo(&w));
    EXPECT_EQ(w.panfile->alignment(), Qt::AlignLeft);
    EXPECT_EQ(w.panDone->bevelInner(), BevelCut::Raised);
    EXPECT_EQ(w.panDone->bevelOuter(), BevelCut::Lowered);
    EXPECT_EQ(w.Label8->text(),
              "'property does not exist' error.  Choose ignore and view the form.  If you");
    EXPECT_EQ(w.Bevel->shape(), Bevel::Shape::BottomLine);
    EXPECT_EQ(w.Bevel2->shape(), Bevel::Shape::Frame);
    EXPECT_TRUE(w.listC->isSorted());
    EXPECT_FALSE(w.list->isSorted());
    EXPECT_EQ(w.files->mask(), "*.DFM;*.FMX;*.XFM;*.LFM");
    EXPECT_EQ(w.btnSRC->glyphLayout(), SpeedButton::GlyphLayout::Right);
    EXPECT_EQ(w.btnDST->glyphLayout(), SpeedButton::GlyphLayout::Left);
    EXPECT_EQ(w.btnSRC->spacing(), 20);
    EXPECT_EQ(w.btnSRC->glyph().size(), QSize(8, 8));
    EXPECT_EQ(qAlpha(w.btnSRC->glyph().pixel(0, 7)), 0);  // the silver ground is transparent
    EXPECT_EQ(w.PicImage->picture().size(), QSize(119, 227));
    EXPECT_FALSE(w.form().icon.isNull());
    for (TTriShape* tri : {w.TriShape1, w.TriShape2, w.TriShape3, w.TriShape4}) {
        EXPECT_EQ(tri->ColorInner(), clTeal);
        EXPECT_EQ(tri->ColorOuter(), clAqua);
        EXPECT_TRUE(tri->Shadow());
    }
}

TEST_F(MainWindow, FontsAndColours)
{
    TfmMain& w = open();
    // Reads the colour of plain text. The speed button further down is checked through ButtonText
    // instead, the role used for button captions.
    const auto colorOf = [](QWidget* c) { return c->palette().color(QPalette::WindowText); };
    EXPECT_EQ(w.font().pixelSize(), 11);
    EXPECT_FALSE(w.Label1->font().bold());
    // The list type is spelled out because the controls have different classes, and a braced list
    // of mixed pointer types cannot be deduced.
    for (QWidget* c : std::initializer_list<QWidget*>{w.Label4, w.Label10, w.Label12, w.Label16, w.radBackup,
                                                      w.radNoBackup, w.Label6, w.Label7, w.btnSRC, w.btnDST})
        EXPECT_TRUE(c->font().bold()) << c->objectName().toStdString();
    EXPECT_EQ(colorOf(w.Label6), QColor(0, 0, 128));
    EXPECT_EQ(colorOf(w.Label14), QColor(0, 0, 128));
    EXPECT_EQ(colorOf(w.Label19), QColor(128, 0, 128));
    EXPECT_EQ(w.btnSRC->palette().color(QPalette::ButtonText), QColor(128, 0, 0));
    EXPECT_EQ(colorOf(w.Label1), QColor(0, 0, 0));
    // QFontInfo describes the font actually chosen, not the one requested, so this needs a
    // fixed-pitch font installed on the machine.
    for (ListBox* l : {w.list, w.listC})
        EXPECT_TRUE(QFontInfo(l->font()).fixedPitch()) << l->objectName().toStdString();
    EXPECT_FALSE(QFontInfo(w.listF->font()).fixedPitch());
}

TEST_F(MainWindow, GeometryIsTheDesignScaledByTheTextHeight)
{
    TfmMain& w = open();
    const BuiltForm& f = w.form();
    EXPECT_EQ(w.size(), QSize(f.scaled(432), f.scaled(293)));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                          | Qt::WindowSystemMenuHint));
    EXPECT_TRUE(f.centred);

    // Left, top, width and height in design units, relative to each control's parent. PicImage at
    // 1, 1 therefore lies just inside Panel2, and controls on different pages may share a
    // position, as TriShape3 and TriShape4 do.
    const std::tuple<QWidget*, int, int, int, int> table[] = {
        {w.Bevel, 10, 245, 410, 6},           {w.btnBack, 185, 260, 75, 25},
        {w.btnNext, 260, 260, 75, 25},        {w.btnCancel, 345, 260, 75, 25},
        {w.NB, 10, 10, 410, 230},             {w.TriShape1, 133, 154, 25, 25},
        {w.Panel2, 2, 2, 122, 227},           {w.PicImage, 1, 1, 119, 225},
        {w.radBackup, 176, 100, 217, 17},     {w.radNoBackup, 176, 116, 185, 17},
        {w.btnaddF, 173, 179, 70, 20},        {w.btndelF, 173, 198, 70, 20},
        {w.TriShape2, 16, 2, 25, 25},         {w.btnAddAllF, 173, 136, 70, 20},
        {w.btnDelFAll, 173, 155, 70, 20},     {w.listF, 256, 45, 145, 172},
        {w.DriveComboBox1, 16, 45, 145, 19},  {w.dirs, 16, 69, 145, 65},
        {w.files, 16, 136, 145, 81},          {w.TriShape3, 16, 6, 25, 25},
        {w.btnSRC, 16, 130, 153, 20},         {w.btnDST, 168, 130, 153, 20},
        {w.btnaddC, 325, 68, 80, 20},         {w.btnRemC, 325, 87, 80, 20},
        {w.btnRemoveSD, 325, 185, 80, 20},    {w.btnKemraUpg, 325, 166, 80, 20},
        {w.list, 16, 152, 305, 72},           {w.listC, 16, 40, 305, 89},
        {w.Bevel2, 85, 32, 219, 121},         {w.TriShape4, 16, 6, 25, 25},
        {w.panfile, 104, 56, 185, 20},        {w.panstat, 104, 96, 185, 20},
        {w.panDone, 16, 165, 369, 55},        {w.panChg, 184, 124, 105, 20},
    };
    // Each of the four numbers is scaled on its own. Scaling a right edge instead of a width could
    // round differently and miss by a pixel.
    for (const auto& [control, left, top, width, height] : table)
        EXPECT_EQ(control->geometry(), QRect(f.scaled(left), f.scaled(top), f.scaled(width), f.scaled(height)))
            << control->objectName().toStdString();
    // Labels size themselves to their text; their places are the design's.
    const std::tuple<QWidget*, int, int> labels[] = {
        {w.Label5, 13, 257}, {w.Label1, 136, 24}, {w.Label4, 162, 160}, {w.Label10, 50, 8}, {w.Label19, 8, 4}};
    for (const auto& [label, left, top] : labels)
        EXPECT_EQ(label->pos(), QPoint(f.scaled(left), f.scaled(top))) << label->objectName().toStdString();
    EXPECT_EQ(w.PicImage->parentWidget(), w.Panel2);
    EXPECT_EQ(w.Label9->parentWidget(), w.panDone);
}

TEST_F(MainWindow, PageMovesOfNextAndBack)
{
    TfmMain& w = open();
    w.btnNext->click();
    EXPECT_EQ(w.NB->pageIndex(), 1);
    EXPECT_TRUE(w.btnBack->isEnabled());
    EXPECT_FALSE(w.btnNext->isEnabled());
    w.btnBack->click();
    EXPECT_EQ(w.NB->pageIndex(), 0);
    EXPECT_FALSE(w.btnBack->isEnabled());
    EXPECT_TRUE(w.btnNext->isEnabled());
    w.btnNext->click();
    // Enabling the button by hand stands for the user's choice, so the page logic is tested
    // without any form files.
    w.btnNext->setEnabled(true);  // as an accepted file does
    w.btnNext->click();
    EXPECT_EQ(w.NB->pageIndex(), 2);
    EXPECT_FALSE(w.btnNext->isEnabled());
    w.btnBack->click();
    EXPECT_EQ(w.NB->pageIndex(), 1);
    // Going back to page 2 leaves Next enabled, whereas arriving there from page 1 disables it.
    EXPECT_TRUE(w.btnNext->isEnabled());
    w.btnNext->click();
    w.btnNext->setEnabled(true);  // as a completed pair does
    w.btnNext->click();
    EXPECT_EQ(w.NB->pageIndex(), 3);
    EXPECT_EQ(w.btnNext->text(), "Finish");
    EXPECT_FALSE(w.btnBack->isEnabled());
}

TEST_F(MainWindow, EnterGoesToTheFocusedButtonOrElseToNext)
{
    TfmMain& w = openShown();
    w.radNoBackup->setFocus();
    QTest::keyClick(w.radNoBackup, Qt::Key_Shift, Qt::NoModifier);  // a key that means nothing here
    // Return with Shift held must not count as Enter, so the page stays at 0 until the plain
    // Return below.
    QTest::keyClick(w.radNoBackup, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(w.NB->pageIndex(), 0);
    QTest::keyClick(w.radNoBackup, Qt::Key_Return);
    EXPECT_EQ(w.NB->pageIndex(), 1);

    // Next is disabled on page 2: Enter in the file list does nothing to the pages.
    w.listF->setFocus();
    // The keypad's Enter is a different key code and carries the keypad modifier, so it is tried
    // separately from Return.
    QTest::keyClick(w.listF, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w.NB->pageIndex(), 1);

    w.btnBack->setFocus();
    QTest::keyClick(w.btnBack, Qt::Key_Return);
    EXPECT_EQ(w.NB->pageIndex(), 0);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, EscapeCloses)
{
    TfmMain& w = openShown();
    w.radNoBackup->setFocus();
    // Only a plain Escape closes the window; with Ctrl held it stays open.
    QTest::keyClick(w.radNoBackup, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(w.radNoBackup, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindow, EnterOnTheFocusedCancelButtonCloses)
{
    TfmMain& w = openShown();
    w.btnCancel->setFocus();
    // Next is the default button, so this also shows that a focused button takes Return ahead of
    // the default.
    QTest::keyClick(w.btnCancel, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindow, AcceleratorActivatesItsButton)
{
    TfmMain& w = openShown();
    w.btnNext->click();
    ASSERT_EQ(w.NB->pageIndex(), 1);
    QTest::keyClick(&w, Qt::Key_B, Qt::AltModifier);
    // Polls while events are processed, since the accelerator's click may take effect after the
    // key call returns.
    QTRY_COMPARE(w.NB->pageIndex(), 0);
    // Disabled now: Alt+B changes nothing.
    QTest::keyClick(&w, Qt::Key_B, Qt::AltModifier);
    // A wrongly accepted click could arrive late, so the test waits before checking that the page
    // has not changed.
    QTest::qWait(150);
    EXPECT_EQ(w.NB->pageIndex(), 0);
    EXPECT_EQ(QKeySequence::mnemonic(w.btnaddC->text()), QKeySequence(Qt::ALT | Qt::Key_A));
    EXPECT_EQ(QKeySequence::mnemonic(w.btnRemC->text()), QKeySequence(Qt::ALT | Qt::Key_R));
    EXPECT_EQ(QKeySequence::mnemonic(w.btnRemoveSD->text()), QKeySequence(Qt::ALT | Qt::Key_E));
}

TEST_F(MainWindow, TabVisitsTheButtonsThenThePageWithOnlyTheCheckedRadioButton)
{
    TfmMain& w = openShown();
    w.btnNext->setFocus();
    std::vector<QWidget*> visited;
    for (int i = 0; i < 4; ++i) {
        // Each Tab goes to whichever control has the focus at that moment, so the list records the
        // real chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    // Back is disabled on page 1 and radBackup is unchecked, so Tab skips both and the cycle has
    // three stops.
    EXPECT_EQ(visited, (std::vector<QWidget*>{w.btnCancel, w.radNoBackup, w.btnNext, w.btnCancel}));

    w.radBackup->click();  // now the checked one is the stop
    w.btnCancel->setFocus();
    QTest::keyClick(w.btnCancel, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.radBackup);

    w.btnNext->click();
    w.btnBack->setFocus();
    visited.clear();
    // Ten stops and one more Tab to show the wrap back to Cancel. Next is missing from the cycle
    // because it is disabled on arriving at page 2.
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    // The speed buttons follow the controls with a tab order, from the top down.
    EXPECT_EQ(visited, (std::vector<QWidget*>{w.btnCancel, w.listF, w.DriveComboBox1, w.dirs, w.files, w.btnAddAllF,
                                              w.btnDelFAll, w.btnaddF, w.btndelF, w.btnBack, w.btnCancel}));
    // Tab reaches them; a click leaves the focus in the list they act on.
    for (SpeedButton* b : {w.btnaddF, w.btnSRC, w.btnKemraUpg})
        EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(w.panfile->focusPolicy(), Qt::NoFocus);

    w.btnNext->setEnabled(true);
    w.btnNext->click();
    ASSERT_EQ(w.NB->pageIndex(), 2);
    w.btnCancel->setFocus();
    visited.clear();
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    // The speed buttons run by top edge, then from the left: btnSRC and btnDST share top 130, so
    // the one at left 16 comes first.
    EXPECT_EQ(visited, (std::vector<QWidget*>{w.listC, w.list, w.btnaddC, w.btnRemC, w.btnSRC, w.btnDST,
                                              w.btnKemraUpg, w.btnRemoveSD, w.btnBack}));
}

TEST_F(MainWindow, F1ShowsTheHelpContextOfTheFocusedControlOrItsContainer)
{
    TfmMain& w = openShown();
    // Gives the context of the single request F1 caused, or -1 if there were none or several. The
    // page is switched first because a control on a hidden page cannot take the focus.
    const auto contextOf = [&](int page, QWidget* control) {
        w.NB->setPageIndex(page);
        control->setFocus();
        help.requests.clear();
        QTest::keyClick(control, Qt::Key_F1);
        return help.requests.size() == 1 ? help.requests.front().context : -1;
    };
    EXPECT_EQ(contextOf(1, w.dirs), 7);
    EXPECT_EQ(contextOf(1, w.listF), 1);
    EXPECT_EQ(contextOf(1, w.files), 7);
    EXPECT_EQ(contextOf(0, w.radBackup), 6);
    EXPECT_EQ(contextOf(2, w.listC), 4);
    EXPECT_EQ(contextOf(2, w.list), 4);
    EXPECT_EQ(contextOf(2, w.btnNext), 1);
    // The helper clears the list before its key press and not after, so the request from the last
    // call is still here to examine.
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests.front().file, "D:\\TOOLS\\KESTRL\\TARNWICK.HLP");
    EXPECT_EQ(help.requests.front().owner, &w);

    help.requests.clear();
    QTest::keyClick(w.btnNext, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(help.requests.empty());
}

TEST_F(MainWindow, DestroyFreesThePairLists)
{
    TfmMain& w = open();
    ASSERT_TRUE(w.SrcNames);
    // Called directly, so the fixture later destroys a window whose lists are already gone.
    w.FormDestroy();
    EXPECT_FALSE(w.SrcNames);
    EXPECT_FALSE(w.DstNames);
}

TEST(ProgramDirectory, KeepsTheSeparator)
{
    EXPECT_EQ(programDirectory("/opt/quillbox/quillbox"), "/opt/quillbox/");
    EXPECT_EQ(programDirectory("/quillbox"), "/");
    // A bare name gives an empty string, not a slash, so a file name appended to it stays
    // relative.
    EXPECT_EQ(programDirectory("quillbox"), "");
}

TEST(MainForm, TextRoundTripsThroughTheBinaryFormByteForByte)
{
    const std::string text = mainFormText();
    const std::string binary = testsupport::textToForm(text);
    EXPECT_EQ(testsupport::formToText(binary), text);
    // The resource header names the upper-cased root class.
    EXPECT_EQ(binary.substr(0, 11), std::string("\xFF\x0A\x00TFMMAIN\x00", 11));

    TempDir dir;
    const std::string form = dir.file("MAIN.DFM");
    replaceFile(form, binary);
    Lines lines;
    LoadFormText(form, lines);
    EXPECT_EQ(lines, splitLines(text));
    const std::string copy = dir.file("MAIN.DBK");
    SaveFormText(copy, lines);
    // Loading and saving through files must give back the same bytes as the conversion in memory.
    EXPECT_EQ(testsupport::readBytes(copy), binary);
}

TEST(Guard, ReportsAFailureInTheErrorBoxAndSwallowsIt)
{
    ScriptedDialogs dialogs;
    int after = 0;
    runGuarded(dialogs, [&] {
        ++after;
        fail(msg::cannotOpenFile, "/x/tarnwick.cmp");
    });
    // A standard exception is caught as well as one raised by fail, and its box text ends in a
    // period that the exception's own text lacks.
    runGuarded(dialogs, [] { throw std::runtime_error("Integer overflow"); });
    runGuarded(dialogs, [&] { ++after; });
    // The first and third calls each add one: the first before it fails, the third to show that
    // earlier failures do not stop later work.
    EXPECT_EQ(after, 2);
    EXPECT_EQ(dialogs.shown(),
              (std::vector<std::string>{"failure: Cannot open file /x/tarnwick.cmp.", "failure: Integer overflow."}));
}

} // namespace
} // namespace quillbox
