// The window as the user sees it: disabled buttons greyed, every caption inside its control, long paths
// readable, the frame the window manager is asked for.

#include "WizardWindow.h"

#include <gtest/gtest.h>

#include <QStyleOptionButton>

#include <algorithm>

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

} // namespace
} // namespace quillbox
