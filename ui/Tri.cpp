#include "Tri.h"

#include <QPainter>
#include <QPolygon>

namespace quillbox {

TTriShape::TTriShape(QWidget* parent) : QWidget(parent)
{
    // Windowless look: nothing of our own under the triangle, the parent's background stays visible.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    resize(25, 25);
}

void TTriShape::SetColorInner(TColor color)
{
    colorInner_ = color;
    update();
}

void TTriShape::SetColorOuter(TColor color)
{
    colorOuter_ = color;
    update();
}

void TTriShape::SetShadow(bool shadow)
{
    shadow_ = shadow;
    update();
}

void TTriShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Exact pixels as the classic canvas draws them: no smoothing, a 1-pixel pen, alternate fill.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int w = width();
    const int h = height();
    const QPalette& pal = palette();
    auto polygon = [&painter](TColor brush, TColor pen, const QPalette& p, QPolygon points) {
        painter.setBrush(QBrush(toQColor(brush, p), Qt::SolidPattern));
        painter.setPen(QPen(toQColor(pen, p), 1, Qt::SolidLine));
        painter.drawPolygon(points, Qt::OddEvenFill);
    };
    if (shadow_) {
        polygon(clBtnShadow, clBtnShadow, pal, QPolygon({QPoint(2, 2), QPoint(w, h / 2), QPoint(2, h)}));
        polygon(colorInner_, colorOuter_, pal,
                QPolygon({QPoint(0, 0), QPoint(w - 2, h / 2 - 2), QPoint(0, h - 2)}));
    } else {
        polygon(colorInner_, colorOuter_, pal, QPolygon({QPoint(0, 0), QPoint(w, h / 2), QPoint(0, h)}));
    }
}

} // namespace quillbox
