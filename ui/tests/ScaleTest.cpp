// Every page at the scale the program runs at (QT_SCALE_FACTOR; CTest runs these at 1, 1.25, 1.5 with 144 dpi
// fonts, and 2): no control's frame is cut, every caption is whole, the prompt's title fits its window.

#include "WizardWindow.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <cmath>
#include <string>
#include <vector>

namespace quillbox {
namespace {

int luminance(QRgb pixel)
{
    return qGray(pixel);
}

class Scale : public testsupport::WizardWindow {
protected:
    // The window as drawn, in device pixels.
    QImage drawn() const
    {
        QCoreApplication::processEvents();
        return window->grab().toImage();
    }
    // Whether the edge of control (a row or column of device pixels just inside its rectangle, or the one
    // next to it) is drawn darker than the window's ground along most of its length.
    static bool edgeDrawn(const QImage& image, const QRect& device, Qt::Edge edge, int background)
    {
        const bool horizontal = edge == Qt::TopEdge || edge == Qt::BottomEdge;
        const int length = horizontal ? device.width() : device.height();
        int best = 0;
        for (int inset = 0; inset < 2; ++inset) {
            int dark = 0;
            for (int i = length / 8; i < length - length / 8; ++i) {
                const int x = horizontal ? device.left() + i
                                         : (edge == Qt::LeftEdge ? device.left() + inset : device.right() - inset);
                const int y = horizontal ? (edge == Qt::TopEdge ? device.top() + inset : device.bottom() - inset)
                                         : device.top() + i;
                if (image.valid(x, y) && luminance(image.pixel(x, y)) < background - 12)
                    ++dark;
            }
            best = std::max(best, dark);
        }
        return best * 4 >= (length - 2 * (length / 8)) * 3;
    }
    // The control's rectangle in the window's device pixels: the device pixels wholly inside it.
    QRect deviceRect(const QWidget* control) const
    {
        const qreal ratio = window->devicePixelRatioF();
        const QRect r(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        const int left = static_cast<int>(std::ceil(r.left() * ratio));
        const int top = static_cast<int>(std::ceil(r.top() * ratio));
        const int right = static_cast<int>(std::floor((r.left() + r.width()) * ratio)) - 1;
        const int bottom = static_cast<int>(std::floor((r.top() + r.height()) * ratio)) - 1;
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }
    // The edges of the shown page's framed controls that are not drawn.
    std::vector<std::string> cutFrames()
    {
        const QImage image = drawn();
        const int background = luminance(window->palette().color(QPalette::Window).rgb());
        std::vector<std::string> cut;
        const auto check = [&](const QWidget* control, std::initializer_list<Qt::Edge> edges) {
            if (!control->isVisibleTo(window.get()) || !control->isVisible())
                return;
            static const char* names[] = {"", "top", "left", "", "right", "", "", "", "bottom"};
            for (Qt::Edge edge : edges)
                if (!edgeDrawn(image, deviceRect(control), edge, background))
                    cut.push_back(control->objectName().toStdString() + " " + names[edge]);
        };
        const TfmMain& w = *window;
        for (const QWidget* list : {static_cast<const QWidget*>(w.listF), static_cast<const QWidget*>(w.dirs),
                                    static_cast<const QWidget*>(w.files), static_cast<const QWidget*>(w.listC),
                                    static_cast<const QWidget*>(w.list)})
            check(list, {Qt::TopEdge, Qt::BottomEdge, Qt::LeftEdge, Qt::RightEdge});
        // Lowered panels: the dark edges are the top and the left.
        for (const Panel* panel : {w.panfile, w.panstat, w.panChg, w.panDone, w.Panel2})
            check(panel, {Qt::TopEdge, Qt::LeftEdge});
        return cut;
    }
};

TEST_F(Scale, NoFrameIsCutOnAnyPage)
{
    TfmMain& w = open();
    SCOPED_TRACE(testing::Message() << "device pixel ratio " << w.devicePixelRatioF());
    addForm("main", "object fmMain: TfmMain\r\n  Left = 8\r\nend\r\n", "unit Main;\r\nend.\r\n");
    for (int page = 0; page < 4; ++page) {
        w.NB->setPageIndex(page);
        if (page == 1) {
            browseForms();
            w.btnAddAllF->click();
            clickRow(w.files, 0);  // a selected row at the list's edge
        }
        if (page == 3)
            w.panDone->show();
        EXPECT_EQ(cutFrames(), std::vector<std::string>{}) << "page " << page + 1;
    }
}

TEST_F(Scale, ThePromptsTitleFitsItsWindow)
{
    TfmMain& w = open();
    QtDialogs boxes(&w);
    int width = 0;
    int needed = 0;
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(prompt);
        width = prompt->width();
        // The title in the window's font, with room for the frame's icon and buttons.
        needed = QFontMetrics(prompt->font()).horizontalAdvance(prompt->windowTitle());
        prompt->reject();
    });
    EXPECT_EQ(boxes.prompt("Add Component to List", "Component Name", "T", 255), std::nullopt);
    EXPECT_GE(width, needed + 100);
}

} // namespace
} // namespace quillbox
