// The window as the user sees it: disabled buttons greyed, every caption inside its control, long paths
// readable, the frame the window manager is asked for.

#include "WizardWindow.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyleOptionButton>

#include <algorithm>
#include <string>
#include <vector>
#include <filesystem>

namespace quillbox {
namespace {

// The pixels of a drawn control that are nearly black, as text in the window's black font is.
int darkPixels(QWidget* control)
{
    const QImage image = control->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 60)
                ++dark;
    return dark;
}

class Look : public testsupport::WizardWindow {};

// The room a button gives its caption: its contents rectangle as the style lays it out, less the button
// margin; a speed button's glyph and spacing take their part of it.
int captionRoom(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    const QStyle* style = button.style();
    int room = style->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width()
        - style->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
    if (const auto* speed = qobject_cast<const SpeedButton*>(&button); speed && !speed->glyph().isNull())
        room -= speed->glyph().width() + speed->spacing();
    return room;
}

// Where a container's children may draw: inside a panel's bevels, or the whole of any other container.
QRect clientRect(const QWidget& container)
{
    if (qobject_cast<const NotebookPage*>(&container))
        return container.parentWidget()->rect();  // a page fills its notebook, shown or not
    QRect rect = container.rect();
    if (const auto* panel = qobject_cast<const Panel*>(&container)) {
        const int edges =
            (panel->bevelOuter() == BevelCut::None ? 0 : 1) + (panel->bevelInner() == BevelCut::None ? 0 : 1);
        rect.adjust(edges, edges, -edges, -edges);
    }
    return rect;
}

// Every caption of the form against the room its control gives it; empty when all fit.
std::vector<std::string> captionsThatDoNotFit(const TfmMain& w)
{
    std::vector<std::string> clipped;
    const auto report = [&](const QWidget* control, const QString& caption, int needed, int room) {
        if (needed > room)
            clipped.push_back(control->objectName().toStdString() + " \"" + caption.toStdString() + "\" needs "
                              + std::to_string(needed) + " of " + std::to_string(room));
    };
    for (const auto& [name, control] : w.form().controls) {
        if (const auto* radio = qobject_cast<const QRadioButton*>(control))
            report(radio, radio->text(), radio->sizeHint().width(), radio->width());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
            report(button, button->text(),
                   button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))),
                   captionRoom(*button));
        else if (const auto* label = qobject_cast<const Label*>(control)) {
            report(label, label->text(), label->fontMetrics().horizontalAdvance(label->text()), label->width());
            const QRect room = clientRect(*label->parentWidget());
            if (!room.contains(label->geometry()))
                report(label, label->text(), label->geometry().right() + 1, room.right() + 1);
        } else if (const auto* panel = qobject_cast<const Panel*>(control))
            report(panel, panel->caption(), panel->fontMetrics().horizontalAdvance(panel->caption()),
                   clientRect(*panel).width() - 4);
    }
    return clipped;
}

TEST_F(Look, DisabledButtonsDrawTheirTextGreyed)
{
    TfmMain& w = open();
    ASSERT_FALSE(w.btnBack->isEnabled());
    EXPECT_EQ(darkPixels(w.btnBack), 0) << "Back on page 1";
    EXPECT_GT(darkPixels(w.btnNext), 0) << "Next on page 1";

    click(w.btnNext);
    ASSERT_FALSE(w.btnNext->isEnabled());
    EXPECT_EQ(darkPixels(w.btnNext), 0) << "Next waiting for a file";
    EXPECT_GT(darkPixels(w.btnBack), 0) << "Back on page 2";

    // Speed buttons are never disabled by the wizard, but draw as the platform does when they are.
    for (SpeedButton* button : {w.btnaddF, w.btnSRC}) {
        w.NB->setPageIndex(button == w.btnaddF ? 1 : 2);
        const QColor enabledText = button->palette().color(QPalette::Active, QPalette::ButtonText);
        EXPECT_GT(darkPixels(button), 0) << button->objectName().toStdString();
        button->setEnabled(false);
        EXPECT_EQ(darkPixels(button), 0) << button->objectName().toStdString();
        EXPECT_NE(button->palette().color(QPalette::Disabled, QPalette::ButtonText), enabledText);
        button->setEnabled(true);
    }
}

TEST_F(Look, EveryCaptionFitsItsControlAtTheMeasuredTextScale)
{
    TfmMain& w = open();
    EXPECT_EQ(captionsThatDoNotFit(w), std::vector<std::string>{});
    // The informational labels under the notebook end before the buttons.
    for (const Label* label : {w.Label5, w.Label14})
        EXPECT_LT(label->geometry().right(), w.btnBack->geometry().left()) << label->objectName().toStdString();
}

TEST_F(Look, ThePictureFillsItsPanelAtTheWindowsScale)
{
    TfmMain& w = open();
    const BuiltForm& f = w.form();
    EXPECT_EQ(w.PicImage->drawnSize(), QSize(f.scaled(119), f.scaled(227)));
    // Its right column and bottom row are the picture's teal ground, not the window's.
    const QImage drawn = w.PicImage->grab().toImage();
    const QColor background = w.palette().color(QPalette::Window);
    EXPECT_NE(QColor(drawn.pixel(drawn.width() - 1, drawn.height() / 2)), background);
    EXPECT_NE(QColor(drawn.pixel(drawn.width() / 2, drawn.height() - 1)), background);
}

TEST_F(Look, LongPathsScrollInTheSelectionListAndKeepTheirFileNameInTheProgressPanel)
{
    constexpr std::string_view form = "object fmMain: TfmMain\r\n  Left = 8\r\nend\r\n";
    const std::string deep = forms() + "/a folder with a rather long name/and one more below it";
    std::filesystem::create_directories(deep);
    const std::string shortForm = addForm("a", form, "unit A;\r\nend.\r\n");
    const std::string longForm = testsupport::writeFormPair(deep + "/CustomerOrders", form, "unit B;\r\nend.\r\n");
    TfmMain& w = open();
    click(w.btnNext);
    browseForms();
    doubleClickRow(w.files, 0);
    w.dirs->setDirectory(pathFromBytes(deep));
    doubleClickRow(w.files, 0);
    ASSERT_EQ(texts(w.listF), QStringList({pathFromBytes(shortForm), pathFromBytes(longForm)}));

    // The entries stay whole; the list scrolls to show the long one, and each entry's tool tip is its path.
    QCoreApplication::processEvents();
    const QFontMetrics metrics(w.listF->font());
    ASSERT_GT(metrics.horizontalAdvance(pathFromBytes(longForm)), w.listF->viewport()->width());
    EXPECT_TRUE(w.listF->horizontalScrollBar()->isVisible());
    w.listF->horizontalScrollBar()->setValue(w.listF->horizontalScrollBar()->maximum());
    EXPECT_GE(w.listF->visualItemRect(w.listF->item(1)).right(), 0);
    EXPECT_LE(w.listF->visualItemRect(w.listF->item(1)).right(), w.listF->viewport()->width());
    EXPECT_GE(w.listF->visualItemRect(w.listF->item(1)).width(), metrics.horizontalAdvance(pathFromBytes(longForm)));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(w.listF->item(row)->toolTip(), w.listF->item(row)->text());

    // The run shows the long path in the file panel cut in its middle, the file name in view.
    click(w.btnNext);
    click(w.btnKemraUpg);
    click(w.btnNext);
    finish();
    ASSERT_EQ(dialogs.shown().back(), "information: Swapped 0 times in 0 file(s).");
    const QString path = pathFromBytes(longForm);
    EXPECT_EQ(w.panfile->caption(), path);
    EXPECT_EQ(w.panfile->toolTip(), path);
    const QString shown = w.panfile->shownCaption();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("CustomerOrders.DFM")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(path.left(4))) << shown.toStdString();
    // Inside the one-pixel bevel and the caption margin of two pixels on either side.
    EXPECT_LE(QFontMetrics(w.panfile->font()).horizontalAdvance(shown), w.panfile->width() - 6);
}

// Needs a real X server: QT_QPA_PLATFORM=xcb with DISPLAY set (under Xvfb with a window manager running).
TEST_F(Look, TheFrameAsksTheWindowManagerForATitleAndBorderOnly)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "the frame hints are X11's; this runs with QT_QPA_PLATFORM=xcb";
    TfmMain& w = open();
    // Functions and decorations given; moving the only function; border and title the only decorations.
    EXPECT_EQ(motifHintsOf(w), (std::vector<unsigned>{0x3, 0x4, 0xA, 0, 0}));
}

} // namespace
} // namespace quillbox
