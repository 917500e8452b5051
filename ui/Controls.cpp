#include "Controls.h"

#include "base/SameName.h"

#include <QAccessible>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace quillbox {

NotebookPage::NotebookPage(QWidget* parent) : QWidget(parent) {}

Notebook::Notebook(QWidget* parent) : QStackedWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QStringList Notebook::pageNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i) {
        const auto* page = qobject_cast<const NotebookPage*>(widget(i));
        names << (page ? page->pageName() : QString());
    }
    return names;
}

namespace {

// The classic two-tone edge: top and left in one colour, bottom and right in the other. Each edge fills a whole
// pixel of the window's layout, so that it stays whole at any scale (a line drawn along the edge may fall
// between device pixels and vanish).
void drawEdge(QPainter& painter, QRect& rect, BevelCut cut, const QPalette& pal)
{
    if (cut == BevelCut::None)
        return;
    const QColor dark = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Light);
    const QColor topLeft = cut == BevelCut::Lowered ? dark : light;
    const QColor bottomRight = cut == BevelCut::Lowered ? light : dark;
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), topLeft);
    rect.adjust(1, 1, -1, -1);
}

} // namespace

Panel::Panel(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
}

void Panel::setCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
    // A screen reader hears the panel as its caption.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    emit captionChanged(caption_);
}

void Panel::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void Panel::setBevelOuter(BevelCut cut)
{
    outer_ = cut;
    update();
}

void Panel::setBevelInner(BevelCut cut)
{
    inner_ = cut;
    update();
}

QRect Panel::captionRect() const
{
    const int edges = (outer_ == BevelCut::None ? 0 : 1) + (inner_ == BevelCut::None ? 0 : 1);
    // The caption keeps a small margin from the bevels, as the classic panel does.
    return rect().adjusted(edges + 2, edges, -edges - 2, -edges);
}

QString Panel::shownCaption() const
{
    const QFontMetrics metrics = fontMetrics();
    const int width = captionRect().width();
    if (metrics.horizontalAdvance(caption_) <= width)
        return caption_;
    // A path keeps its last component whole where that fits, and loses the middle of the part before it.
    const qsizetype cut = std::max(caption_.lastIndexOf(u'/'), caption_.lastIndexOf(u'\\'));
    if (cut > 0) {
        const QString name = caption_.mid(cut);
        const int room = width - metrics.horizontalAdvance(name);
        const QString head = metrics.elidedText(caption_.left(cut), Qt::ElideRight, room);
        if (room > 0 && head.size() > 1)
            return head + name;
    }
    return metrics.elidedText(caption_, Qt::ElideMiddle, width);
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect rect = this->rect();
    drawEdge(painter, rect, outer_, palette());
    drawEdge(painter, rect, inner_, palette());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(captionRect(), static_cast<int>(alignment_ | Qt::AlignVCenter | Qt::TextSingleLine),
                     shownCaption());
}

Bevel::Bevel(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Bevel::setShape(Shape shape)
{
    shape_ = shape;
    update();
}

void Bevel::setRaised(bool raised)
{
    raised_ = raised;
    update();
}

void Bevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QColor first = raised_ ? light : dark;
    const QColor second = raised_ ? dark : light;
    const int w = width();
    const int h = height();
    // Lines as filled pixels of the layout, whole at any scale. An etched line is a line in the first colour
    // with one in the second beside it.
    const auto row = [&](int y, const QColor& c) { painter.fillRect(QRect(0, y, w, 1), c); };
    const auto column = [&](int x, const QColor& c) { painter.fillRect(QRect(x, 0, 1, h), c); };
    switch (shape_) {
    case Shape::Box:
        row(h - 1, second);
        column(w - 1, second);
        row(0, first);
        column(0, first);
        break;
    case Shape::Frame:
        painter.fillRect(QRect(1, 1, w - 1, 1), second);
        painter.fillRect(QRect(1, 1, 1, h - 1), second);
        row(h - 1, second);
        column(w - 1, second);
        painter.fillRect(QRect(0, 0, w - 1, 1), first);
        painter.fillRect(QRect(0, 0, 1, h - 1), first);
        painter.fillRect(QRect(0, h - 2, w - 1, 1), first);
        painter.fillRect(QRect(w - 2, 0, 1, h - 1), first);
        break;
    case Shape::TopLine:
        row(0, first);
        row(1, second);
        break;
    case Shape::BottomLine:
        row(h - 2, first);
        row(h - 1, second);
        break;
    case Shape::LeftLine:
        column(0, first);
        column(1, second);
        break;
    case Shape::RightLine:
        column(w - 2, first);
        column(w - 1, second);
        break;
    }
}

Label::Label(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
}

void drawFocusFrame(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    painter.save();
    QPen pen(palette.color(QPalette::WindowText), 1, Qt::DotLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

PushButton::PushButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

void PushButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        drawFocusFrame(painter, rect().adjusted(4, 4, -4, -4), palette());
    }
}

SpeedButton::SpeedButton(QWidget* parent) : QAbstractButton(parent)
{
    // Reached with Tab, so that every action has its key; a click leaves the focus where it was (in the list
    // the button acts on).
    setFocusPolicy(Qt::TabFocus);
}

void SpeedButton::setGlyph(const QImage& glyph)
{
    glyph_ = glyph.convertToFormat(QImage::Format_ARGB32);
    if (!glyph_.isNull()) {
        const QRgb transparent = glyph_.pixel(0, glyph_.height() - 1);
        for (int y = 0; y < glyph_.height(); ++y)
            for (int x = 0; x < glyph_.width(); ++x)
                if (glyph_.pixel(x, y) == transparent)
                    glyph_.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    update();
}

void SpeedButton::setGlyphLayout(GlyphLayout layout)
{
    layout_ = layout;
    update();
}

void SpeedButton::setSpacing(int spacing)
{
    spacing_ = spacing;
    update();
}

QSize SpeedButton::sizeHint() const
{
    return {75, 25};
}

void SpeedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= isDown() || isChecked() ? QStyle::State_Sunken : QStyle::State_Raised;
    option.features = QStyleOptionButton::None;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    // Glyph and caption are laid out as one block centred in the button, with spacing_ pixels between.
    const QFontMetrics metrics(font());
    QString shown = text();
    const QSize textSize(metrics.horizontalAdvance(QString(shown).remove(QLatin1Char('&'))), metrics.height());
    const QSize glyphSize = glyph_.isNull() ? QSize() : glyph_.size();
    const bool horizontal = layout_ == GlyphLayout::Left || layout_ == GlyphLayout::Right;
    const int gap = glyph_.isNull() || shown.isEmpty() ? 0 : spacing_;
    const int blockW = horizontal ? glyphSize.width() + gap + textSize.width()
                                  : std::max(glyphSize.width(), textSize.width());
    const int blockH = horizontal ? std::max(glyphSize.height(), textSize.height())
                                  : glyphSize.height() + gap + textSize.height();
    const int shift = isDown() ? 1 : 0;
    const int left = (width() - blockW) / 2 + shift;
    const int top = (height() - blockH) / 2 + shift;
    QPoint glyphAt;
    QRect textRect;
    switch (layout_) {
    case GlyphLayout::Left:
        glyphAt = {left, top + (blockH - glyphSize.height()) / 2};
        textRect = {left + glyphSize.width() + gap, top + (blockH - textSize.height()) / 2, textSize.width(),
                    textSize.height()};
        break;
    case GlyphLayout::Right:
        textRect = {left, top + (blockH - textSize.height()) / 2, textSize.width(), textSize.height()};
        glyphAt = {left + textSize.width() + gap, top + (blockH - glyphSize.height()) / 2};
        break;
    case GlyphLayout::Top:
        glyphAt = {left + (blockW - glyphSize.width()) / 2, top};
        textRect = {left + (blockW - textSize.width()) / 2, top + glyphSize.height() + gap, textSize.width(),
                    textSize.height()};
        break;
    case GlyphLayout::Bottom:
        textRect = {left + (blockW - textSize.width()) / 2, top, textSize.width(), textSize.height()};
        glyphAt = {left + (blockW - glyphSize.width()) / 2, top + textSize.height() + gap};
        break;
    }
    if (!glyph_.isNull()) {
        if (isEnabled()) {
            painter.drawImage(glyphAt, glyph_);
        } else {
            // A disabled button's glyph is greyed as the style greys a disabled icon.
            const QPixmap glyph = QPixmap::fromImage(glyph_);
            painter.drawPixmap(glyphAt, style()->generatedIconPixmap(QIcon::Disabled, glyph, &option));
        }
    }
    // The option's palette is in the colour group of the button's state: greyed text when disabled.
    style()->drawItemText(&painter, textRect, Qt::AlignCenter | Qt::TextShowMnemonic, option.palette, isEnabled(),
                          shown, QPalette::ButtonText);
    if (hasFocus())
        drawFocusFrame(painter, rect().adjusted(3, 3, -3, -3), palette());
}

namespace {

// Rows of one fixed height, as the classic owner-drawn list boxes have.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

// The catalogue's own order, so that a sorted list box shows its rows where the model keeps them.
bool lessIgnoringCaseText(const QString& a, const QString& b)
{
    const QByteArray x = a.toLatin1();
    const QByteArray y = b.toLatin1();
    return quillbox::lessIgnoringCase(std::string_view(x.constData(), static_cast<std::size_t>(x.size())),
                                      std::string_view(y.constData(), static_cast<std::size_t>(y.size())));
}

} // namespace

int captionWidthNeeded(const QWidget& control)
{
    if (const auto* label = qobject_cast<const Label*>(&control))
        return label->text().isEmpty() ? 0 : label->sizeHint().width();
    if (const auto* radio = qobject_cast<const QRadioButton*>(&control))
        return radio->sizeHint().width();
    const auto* button = qobject_cast<const QAbstractButton*>(&control);
    if (!button || button->text().isEmpty())
        return 0;
    // The push button's margins as the style adds them to its contents; a speed button's glyph and spacing
    // are part of its contents.
    int contents = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&')));
    if (const auto* speed = qobject_cast<const SpeedButton*>(button); speed && !speed->glyph().isNull())
        contents += speed->glyph().width() + speed->spacing();
    const QStyle* style = button->style();
    return contents + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
        + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
}

void keepFrameWhole(QAbstractScrollArea& list)
{
    list.setContentsMargins(1, 1, 1, 1);
}

bool paintListFrame(QAbstractScrollArea& list, QEvent* event)
{
    if (event->type() != QEvent::Paint)
        return false;
    // The ground and a one-pixel frame in the style's outline colour, each edge a filled pixel of the layout.
    QPainter painter(&list);
    const QRect r = list.rect();
    painter.fillRect(r, list.palette().color(QPalette::Base));
    const QColor outline = list.palette().color(QPalette::Window).darker(140);
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), outline);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), outline);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), outline);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), outline);
    return true;
}

void setListItemHeight(QListWidget& list, int height)
{
    delete list.itemDelegate();
    list.setItemDelegate(new FixedHeightDelegate(height, &list));
    list.setUniformItemSizes(true);
}

void paintListFocus(QListWidget& list)
{
    if (!list.hasFocus())
        return;
    QPainter painter(list.viewport());
    const QListWidgetItem* current = list.currentItem();
    if (!current) {
        drawFocusFrame(painter, list.viewport()->rect().adjusted(1, 1, -1, -1), list.palette());
        return;
    }
    // On a selected row in the colour of its text, so that it shows on the highlight.
    QPalette pal = list.palette();
    if (current->isSelected())
        pal.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
    drawFocusFrame(painter, list.visualItemRect(current), pal);
}

RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent)
{
    // Only the checked button of the group is reached with Tab; the others still take a click.
    auto updateStop = [this](bool checked) { setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); };
    updateStop(false);
    connect(this, &QRadioButton::toggled, this, updateStop);
}

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    keepFrameWhole(*this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::StrongFocus);
}

void ListBox::setSorted(bool sorted)
{
    sorted_ = sorted;
    if (!sorted_)
        return;
    QStringList all = texts();
    std::stable_sort(all.begin(), all.end(), lessIgnoringCaseText);
    clear();
    addItems(all);
}

bool ListBox::event(QEvent* event)
{
    return paintListFrame(*this, event) || QListWidget::event(event);
}

void ListBox::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    paintListFocus(*this);
}

QStringList ListBox::texts() const
{
    QStringList all;
    for (int i = 0; i < count(); ++i)
        all << item(i)->text();
    return all;
}

Image::Image(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Image::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void Image::setDrawnSize(const QSize& size)
{
    drawnSize_ = size;
    update();
}

void Image::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (drawnSize() == picture_.size()) {
        painter.drawImage(QPoint(0, 0), picture_);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), drawnSize()), picture_);
    }
}

} // namespace quillbox
