#include "Tri.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace quillbox {
namespace {

QImage render(TTriShape& tri)
{
    QImage image(tri.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    tri.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QRgb rgb(const QColor& c)
{
    return c.rgba();
}

TEST(TriShape, StartsAsATealTriangleWithAnAquaOutlineAndNoShadow)
{
    TTriShape tri;
    EXPECT_EQ(tri.size(), QSize(25, 25));
    EXPECT_EQ(tri.ColorInner(), clTeal);
    EXPECT_EQ(tri.ColorOuter(), clAqua);
    EXPECT_FALSE(tri.Shadow());
    EXPECT_EQ(tri.focusPolicy(), Qt::NoFocus);
}

TEST(TriShape, DrawsTheTriangleWithoutShadowAndLeavesTheRestTransparent)
{
    TTriShape tri;
    const QImage image = render(tri);
    const QRgb teal = rgb(QColor(0, 128, 128));
    const QRgb aqua = rgb(QColor(0, 255, 255));
    EXPECT_EQ(image.pixel(0, 0), aqua);     // a vertex
    EXPECT_EQ(image.pixel(0, 20), aqua);    // the flat side at x = 0
    EXPECT_EQ(image.pixel(5, 12), teal);    // inside
    EXPECT_EQ(image.pixel(20, 12), teal);   // near the apex at (25, 12)
    EXPECT_EQ(qAlpha(image.pixel(24, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(24, 24)), 0);
    EXPECT_EQ(qAlpha(image.pixel(12, 2)), 0);  // above the upper edge
}

TEST(TriShape, ShadowIsTheMarkerMovedTwoPixelsRightAndDown)
{
    TTriShape tri;
    tri.SetShadow(true);
    const QImage image = render(tri);
    const QRgb shadow = rgb(tri.palette().color(QPalette::Dark));
    const QRgb teal = rgb(QColor(0, 128, 128));
    const QRgb aqua = rgb(QColor(0, 255, 255));
    ASSERT_NE(shadow, teal);
    EXPECT_EQ(image.pixel(0, 0), aqua);
    EXPECT_EQ(image.pixel(0, 22), aqua);     // marker's flat side ends at y = 23 - 1
    EXPECT_EQ(image.pixel(5, 10), teal);
    EXPECT_EQ(image.pixel(10, 19), shadow);  // below the marker's lower edge, inside the shadow
    EXPECT_EQ(image.pixel(2, 24), shadow);   // the shadow's flat side at x = 2
    EXPECT_EQ(image.pixel(22, 11), shadow);  // beyond the marker's apex at (23, 10)
    EXPECT_EQ(qAlpha(image.pixel(1, 24)), 0);
    EXPECT_EQ(qAlpha(image.pixel(24, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(24, 24)), 0);
}

TEST(TriShape, OtherColoursAndSizesFollowTheSameVertices)
{
    TTriShape tri;
    tri.SetColorInner(clNavy);
    tri.SetColorOuter(clRed);
    tri.resize(40, 21);  // odd height: the apex rounds down to y = 10
    const QImage image = render(tri);
    EXPECT_EQ(image.pixel(20, 10), rgb(QColor(0, 0, 128)));
    EXPECT_EQ(image.pixel(0, 0), rgb(QColor(255, 0, 0)));
    EXPECT_EQ(image.pixel(39, 10), rgb(QColor(255, 0, 0)));
    EXPECT_EQ(qAlpha(image.pixel(39, 7)), 0);
    EXPECT_EQ(qAlpha(image.pixel(39, 13)), 0);
}

class CountingTri : public TTriShape {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        TTriShape::paintEvent(event);
    }
};

TEST(TriShape, EverySetterRepaintsEvenWithTheSameValue)
{
    QWidget parent;
    parent.resize(50, 50);
    auto* tri = new CountingTri;
    tri->setParent(&parent);
    parent.show();
    // Under a window manager the X server maps the window only once the manager has framed it, later than the
    // first round of events; until the window is exposed an update paints nothing, and would count none.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QApplication::processEvents();
    const auto repaintsAfter = [&](auto change) {
        const int before = tri->paints;
        change();
        QApplication::processEvents();
        return tri->paints - before;
    };
    EXPECT_GE(repaintsAfter([&] { tri->SetColorInner(tri->ColorInner()); }), 1);
    EXPECT_GE(repaintsAfter([&] { tri->SetColorOuter(tri->ColorOuter()); }), 1);
    EXPECT_GE(repaintsAfter([&] { tri->SetShadow(tri->Shadow()); }), 1);
    EXPECT_EQ(repaintsAfter([] {}), 0);
}

} // namespace
} // namespace quillbox
