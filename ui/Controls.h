#pragma once

// The window's control kinds as Qt widgets: the notebook and its pages, panels, bevels, labels, push and
// speed buttons, radio buttons, list boxes and the picture. Captions are QStrings; the window converts 8-bit
// texts with fromLatin1/toLatin1.

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QWidget>

namespace quillbox {

// One page of a notebook; its name is the one the notebook lists it under.
class NotebookPage : public QWidget {
    Q_OBJECT
public:
    explicit NotebookPage(QWidget* parent = nullptr);
    QString pageName() const { return pageName_; }
    void setPageName(const QString& name) { pageName_ = name; }

private:
    QString pageName_;
};

// A stack of pages of which exactly one shows.
class Notebook : public QStackedWidget {
    Q_OBJECT
public:
    explicit Notebook(QWidget* parent = nullptr);
    int pageIndex() const { return currentIndex(); }
    void setPageIndex(int index) { setCurrentIndex(index); }
    QStringList pageNames() const;
};

enum class BevelCut { None, Lowered, Raised };

// A rectangle with an outer and an inner bevel and a one-line caption.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return alignment_; }
    void setBevelOuter(BevelCut cut);
    void setBevelInner(BevelCut cut);
    BevelCut bevelOuter() const { return outer_; }
    BevelCut bevelInner() const { return inner_; }
    // The caption as drawn: cut in the middle with an ellipsis where it is wider than the panel, so that both
    // its start and its end (a path's file name) stay in view.
    QString shownCaption() const;

signals:
    void captionChanged(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Inside the bevels, with the caption's small margin on either side.
    QRect captionRect() const;

    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
    BevelCut outer_ = BevelCut::Raised;
    BevelCut inner_ = BevelCut::None;
};

// An etched decoration: a frame, a box or one line along an edge.
class Bevel : public QWidget {
    Q_OBJECT
public:
    enum class Shape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine };
    explicit Bevel(QWidget* parent = nullptr);
    Shape shape() const { return shape_; }
    void setShape(Shape shape);
    void setRaised(bool raised);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_ = Shape::Box;
    bool raised_ = false;
};

// Static text that sizes itself to its text unless told otherwise.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool autoSize) { autoSize_ = autoSize; }

private:
    bool autoSize_ = true;
};

// A push button; the window gives Enter to the default one and Esc to the cancel one.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr);
    bool isCancel() const { return cancel_; }
    void setCancel(bool cancel) { cancel_ = cancel; }

protected:
    // The focus is drawn as a dotted frame inside the button, apart from the default button's outline.
    void paintEvent(QPaintEvent* event) override;

private:
    bool cancel_ = false;
};

// A flat button with an optional glyph beside its caption; it takes the focus from Tab only.
class SpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class GlyphLayout { Left, Right, Top, Bottom };
    explicit SpeedButton(QWidget* parent = nullptr);
    // A picture whose bottom-left pixel's colour is drawn transparent.
    void setGlyph(const QImage& glyph);
    QImage glyph() const { return glyph_; }
    void setGlyphLayout(GlyphLayout layout);
    GlyphLayout glyphLayout() const { return layout_; }
    void setSpacing(int spacing);
    int spacing() const { return spacing_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage glyph_;
    GlyphLayout layout_ = GlyphLayout::Left;
    int spacing_ = 4;
};

// A radio button; only the checked one of its group is a tab stop.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit RadioButton(QWidget* parent = nullptr);
};

// A list of text items with at most one selected. Making it sorted sorts the items it holds, the letter case
// ignored; items added later stand where they are put (the window adds them in the model's sorted order).
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);
    bool isSorted() const { return sorted_; }
    void setSorted(bool sorted);
    QStringList texts() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool sorted_ = false;
};

// The width a control needs to show its whole caption (and a speed button's glyph) with the style's margins;
// 0 for a control without a caption of its own (lists, panels, pictures).
int captionWidthNeeded(const QWidget& control);

// Keeps a list's frame whole at any scale: the rows and scroll bars stand one pixel of the layout inside the
// frame, on the list's ground, so that at a fractional scale they never cover a device pixel of the frame.
void keepFrameWhole(QAbstractScrollArea& list);
// Paints the list's own surface (its ground and frame, not its rows) for a paint event of the list; false for
// any other event.
bool paintListFrame(QAbstractScrollArea& list, QEvent* event);

// Applies a fixed item height to any list widget (the list boxes and the browsing lists).
void setListItemHeight(QListWidget& list, int height);

// The dotted frame of the focused control, in the colour of its text.
void drawFocusFrame(QPainter& painter, const QRect& rect, const QPalette& palette);

// A focused list gets the focus frame around its current row, or around its rows' area when it has none (an
// empty list); called by the lists' paint events after the rows are drawn.
void paintListFocus(QListWidget& list);

// Shows a picture unscaled from its top-left corner, clipped to the control.
class Image : public QWidget {
    Q_OBJECT
public:
    explicit Image(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    QImage picture() const { return picture_; }
    // The size the picture is drawn at, from the top-left corner: its own unless the window is scaled.
    void setDrawnSize(const QSize& size);
    QSize drawnSize() const { return drawnSize_.isValid() ? drawnSize_ : picture_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QSize drawnSize_;
};

} // namespace quillbox
