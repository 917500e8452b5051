#pragma once

// The triangle step marker: a small control without a surface of its own (the parent shows through outside
// the triangle) that draws a right-pointing triangle, optionally with a shadow.

#include "Colors.h"

#include <QWidget>

namespace quillbox {

class TTriShape : public QWidget {
    Q_OBJECT
public:
    explicit TTriShape(QWidget* parent = nullptr);

    TColor ColorInner() const { return colorInner_; }
    TColor ColorOuter() const { return colorOuter_; }
    bool Shadow() const { return shadow_; }

    // Each call repaints, even when the value is the one already held.
    void SetColorInner(TColor color);
    void SetColorOuter(TColor color);
    void SetShadow(bool shadow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor colorInner_ = clTeal;
    TColor colorOuter_ = clAqua;
    bool shadow_ = false;
};

} // namespace quillbox
