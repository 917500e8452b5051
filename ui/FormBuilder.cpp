#include "FormBuilder.h"

#include "ControlKinds.h"
#include "Controls.h"
#include "Platform.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quillbox {

namespace {

// What the form's properties say of its window, applied once the scale is known.
struct FormWindow {
    std::optional<int> clientWidth, clientHeight;
    QString caption;
    bool dialogFrame = false;
    std::vector<std::string> borderIcons = {"biSystemMenu", "biMinimize", "biMaximize"};
};

// The walk of the tree: the form's own properties, each control made and filled by its kind, then placed.
class TreeBuilder : public Builder {
public:
    using Builder::Builder;

    void buildRoot(const FormObject& root, const std::string& rootClass, QWidget& form);

private:
    bool applyWindowProperty(const FormProperty& p, const std::string& where, FormWindow& window);
    bool applyFormProperty(const FormProperty& p, const std::string& where, QWidget& form);
    void buildControls(const FormObject& root, QWidget& form);
    void frameWindow(const FormWindow& window, QWidget& form) const;
    void buildChild(const FormObject& object, QWidget& parent, TabEntry& parentEntry);
    QWidget* create(const FormObject& object, QWidget& parent);
    void applyProperty(const FormObject& object, const FormProperty& property, QWidget& widget, Geometry& geometry,
                       TabEntry& entry);
    bool applyFont(const FormProperty& property, QWidget& widget, const std::string& where);
    // Notes where a control goes; it is placed once the scale is known.
    void finish(const FormObject& object, QWidget& widget, const Geometry& geometry);
    struct Placed {
        QWidget* widget;
        Geometry geometry;
        bool isTriangle;
    };
    void place(const Placed& placed) const;

    std::vector<Placed> placed_;
};

std::string whereOf(const FormObject& object, const FormProperty& property)
{
    return (object.name.empty() ? object.className : object.name) + "." + property.name;
}

bool TreeBuilder::applyFont(const FormProperty& p, QWidget& widget, const std::string& where)
{
    if (p.name == "ParentFont") {
        boolean(p, where);  // our controls start from the parent's font either way
        return true;
    }
    if (p.name.rfind("Font.", 0) != 0)
        return false;
    QFont font = widget.font();
    const std::string attribute = p.name.substr(5);
    if (attribute == "Color") {
        QPalette pal = widget.palette();
        const QColor c = toQColor(color(p, where), pal);
        // The disabled group keeps the style's greyed text, so that a disabled control looks disabled.
        for (auto group : {QPalette::Active, QPalette::Inactive})
            for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                pal.setColor(group, role, c);
        widget.setPalette(pal);
        return true;
    }
    if (attribute == "Height") {
        // Negative: the character height in pixels; positive: the cell height, taken as the same here.
        const int h = integer(p, where);
        if (h == 0)
            invalid(where);
        font.setPixelSize(h < 0 ? -h : h);
    } else if (attribute == "Size") {
        const int points = integer(p, where);
        if (points <= 0)
            invalid(where);
        font.setPixelSize((points * 96 + 36) / 72);
    } else if (attribute == "Name") {
        font.setFamilies({mappedFontFamily(string(p, where)), QStringLiteral("DejaVu Sans")});
    } else if (attribute == "Style") {
        if (p.value.kind != FormValueKind::Set)
            invalid(where);
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        for (const auto& member : p.value.members) {
            if (member == "fsBold")
                font.setBold(true);
            else if (member == "fsItalic")
                font.setItalic(true);
            else if (member == "fsUnderline")
                font.setUnderline(true);
            else if (member == "fsStrikeOut")
                font.setStrikeOut(true);
            else
                invalid(where);
        }
    } else {
        unknown(where);
    }
    widget.setFont(font);
    return true;
}

QWidget* TreeBuilder::create(const FormObject& object, QWidget& parent)
{
    return kindOf(object.className).create(parent);
}

void TreeBuilder::applyProperty(const FormObject& object, const FormProperty& p, QWidget& w, Geometry& geometry,
                            TabEntry& entry)
{
    const std::string where = whereOf(object, p);
    const ControlKind& kind = kindOf(object.className);
    const Applying applying{p, w, where, geometry, entry};
    // The rows every control takes come first, then the font, then the kind's own.
    if (const PropertyRow* row = commonRow(kind, p.name)) {
        row->apply(*this, applying);
        return;
    }
    if (kind.takesFont && applyFont(p, w, where))
        return;
    if (const PropertyRow* own = findRow(kind.properties, p.name)) {
        own->apply(*this, applying);
        return;
    }
    unknown(where);
}

void TreeBuilder::finish(const FormObject& object, QWidget& w, const Geometry& g)
{
    if (object.className == "TPage")
        return;  // a page always fills its notebook
    // A caption wider here than the room the design gave it widens the scale of the whole form.
    const int needed = captionWidthNeeded(w);
    if (needed > 0 && g.width && *g.width > 0
        && (built_.designWidth == 0
            || static_cast<long long>(needed) * built_.designWidth
                > static_cast<long long>(built_.neededWidth) * *g.width)) {
        built_.neededWidth = needed;
        built_.designWidth = *g.width;
    }
    placed_.push_back({&w, g, object.className == "TTriShape"});
}

void TreeBuilder::place(const Placed& placed) const
{
    QWidget& w = *placed.widget;
    const Geometry& g = placed.geometry;
    QRect rect(built_.scaled(g.left.value_or(0)), built_.scaled(g.top.value_or(0)), 0, 0);
    const QSize natural = placed.isTriangle ? QSize(25, 25) : w.sizeHint();
    rect.setWidth(g.width ? built_.scaled(*g.width) : natural.width());
    rect.setHeight(g.height ? built_.scaled(*g.height) : natural.height());
    if (auto* label = qobject_cast<Label*>(&w); label && label->autoSize())
        rect.setSize(label->sizeHint());
    // A picture keeps its place in the design: scaled with the window around it.
    if (auto* image = qobject_cast<Image*>(&w); image && !image->picture().isNull())
        image->setDrawnSize({built_.scaled(image->picture().width()), built_.scaled(image->picture().height())});
    w.setGeometry(rect);
}

void TreeBuilder::buildChild(const FormObject& object, QWidget& parent, TabEntry& parentEntry)
{
    QWidget* w = create(object, parent);
    if (!object.name.empty()) {
        w->setObjectName(toQ(object.name));
        built_.controls[object.name] = w;
    }
    TabEntry entry{w, std::nullopt, {}};
    Geometry geometry;
    for (const auto& property : object.properties)
        applyProperty(object, property, *w, geometry, entry);
    for (const auto& child : object.children)
        buildChild(child, *w, entry);
    finish(object, *w, geometry);
    parentEntry.children.push_back(std::move(entry));
}

// Tab order within each container, containers entered where they stand, depth first. Controls without a tab
// order of their own (the speed buttons) follow those with one, from top to bottom and left to right.
void collectTabChain(TabEntry& entry, std::vector<QWidget*>& chain)
{
    std::stable_sort(entry.children.begin(), entry.children.end(), [](const TabEntry& a, const TabEntry& b) {
        if (a.tabOrder.has_value() != b.tabOrder.has_value())
            return a.tabOrder.has_value();
        if (a.tabOrder)
            return *a.tabOrder < *b.tabOrder;
        const QPoint p = a.widget->pos();
        const QPoint q = b.widget->pos();
        return p.y() != q.y() ? p.y() < q.y() : p.x() < q.x();
    });
    for (auto& child : entry.children) {
        if (child.widget->focusPolicy() != Qt::NoFocus || qobject_cast<QRadioButton*>(child.widget))
            chain.push_back(child.widget);
        collectTabChain(child, chain);
    }
}

void TreeBuilder::buildRoot(const FormObject& root, const std::string& rootClass, QWidget& form)
{
    if (root.className != rootClass)
        fail(unknownClass, root.className);
    if (!root.name.empty())
        form.setObjectName(toQ(root.name));

    // The form's own properties come first; sizes wait until the font, and with it the scale, is known.
    FormWindow window;
    for (const auto& p : root.properties) {
        const std::string where = whereOf(root, p);
        if (!applyWindowProperty(p, where, window) && !applyFormProperty(p, where, form) && !applyFont(p, form, where))
            unknown(where);
    }
    // The text height in whole pixels as the classic font metrics give it: ascent and descent each rounded up.
    const QFontMetricsF metrics(form.font());
    built_.textHeight = static_cast<int>(std::ceil(metrics.ascent()) + std::ceil(metrics.descent()));

    buildControls(root, form);
    frameWindow(window, form);
}

// The properties that shape the window itself, kept until the controls are placed.
bool TreeBuilder::applyWindowProperty(const FormProperty& p, const std::string& where, FormWindow& window)
{
    if (p.name == "Left" || p.name == "Top" || p.name == "PixelsPerInch")
        integer(p, where);  // the window is placed by Position
    else if (p.name == "ClientWidth")
        window.clientWidth = integer(p, where);
    else if (p.name == "ClientHeight")
        window.clientHeight = integer(p, where);
    else if (p.name == "Caption")
        window.caption = toQ(string(p, where));
    else if (p.name == "BorderStyle") {
        const std::string& s = identifier(p, where);
        if (s != "bsDialog" && s != "bsSingle" && s != "bsSizeable" && s != "bsNone")
            invalid(where);
        window.dialogFrame = s == "bsDialog";
    } else if (p.name == "BorderIcons") {
        if (p.value.kind != FormValueKind::Set)
            invalid(where);
        for (const auto& m : p.value.members)
            if (m != "biSystemMenu" && m != "biMinimize" && m != "biMaximize" && m != "biHelp")
                invalid(where);
        window.borderIcons = p.value.members;
    } else
        return false;
    return true;
}

// The form's other own properties: what the built form tells its caller, and the form's colour.
bool TreeBuilder::applyFormProperty(const FormProperty& p, const std::string& where, QWidget& form)
{
    if (p.name == "TextHeight") {
        built_.designTextHeight = integer(p, where);
        if (built_.designTextHeight <= 0)
            invalid(where);
    } else if (p.name == "Position") {
        const std::string& s = identifier(p, where);
        if (s != "poScreenCenter" && s != "poDesigned" && s != "poDefault" && s != "poDefaultPosOnly"
            && s != "poDefaultSizeOnly")
            invalid(where);
        built_.centred = s == "poScreenCenter";
    } else if (p.name == "Color") {
        QPalette pal = form.palette();
        pal.setColor(QPalette::Window, toQColor(color(p, where), pal));
        form.setPalette(pal);
    } else if (p.name == "Icon.Data") {
        if (p.value.kind != FormValueKind::Binary)
            invalid(where);
        built_.icon = QImage::fromData(reinterpret_cast<const uchar*>(p.value.text.data()),
                                       static_cast<int>(p.value.text.size()), "ICO");
    } else if (p.name == "OnCreate")
        built_.onCreate = handler(p, where);
    else if (p.name == "OnDestroy")
        built_.onDestroy = handler(p, where);
    else
        return false;
    return true;
}

// Every control, then the links between them (all exist by then), their places and the tab order.
void TreeBuilder::buildControls(const FormObject& root, QWidget& form)
{
    TabEntry rootEntry{&form, std::nullopt, {}};
    for (const auto& child : root.children)
        buildChild(child, form, rootEntry);
    for (const auto& link : links_)
        link();
    for (const auto& placed : placed_)
        place(placed);

    std::vector<QWidget*> chain;
    collectTabChain(rootEntry, chain);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TreeBuilder::frameWindow(const FormWindow& window, QWidget& form) const
{
    form.setWindowTitle(window.caption);
    const auto has = [&window](const char* icon) {
        return std::find(window.borderIcons.begin(), window.borderIcons.end(), icon) != window.borderIcons.end();
    };
    const bool dialogFrame = window.dialogFrame;
    Qt::WindowFlags flags = (dialogFrame ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (has("biSystemMenu"))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (has("biMinimize") && !dialogFrame)
        flags |= Qt::WindowMinimizeButtonHint;
    if (has("biMaximize") && !dialogFrame)
        flags |= Qt::WindowMaximizeButtonHint;
    form.setWindowFlags(flags);
    const QSize client(built_.scaled(window.clientWidth.value_or(form.width())),
                       built_.scaled(window.clientHeight.value_or(form.height())));
    if (dialogFrame)
        form.setFixedSize(client);
    else
        form.resize(client);
    if (!built_.icon.isNull())
        form.setWindowIcon(QIcon(QPixmap::fromImage(built_.icon)));
}

} // namespace

int BuiltForm::scaled(int value) const
{
    // The larger of the two ratios, so that the texts fit both ways.
    long long numerator = textHeight;
    long long denominator = designTextHeight;
    if (designWidth > 0
        && static_cast<long long>(neededWidth) * designTextHeight > static_cast<long long>(textHeight) * designWidth) {
        numerator = neededWidth;
        denominator = designWidth;
    }
    // Rounded to the nearest pixel, halves away from zero: a caption's designed width then scales to at least
    // the whole pixels it needs.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

QString mappedFontFamily(const std::string& formFontName)
{
    // Metric-compatible stand-ins for the Windows fonts that forms name.
    if (formFontName == "MS Sans Serif" || formFontName == "Arial" || formFontName == "Tahoma"
        || formFontName == "MS Shell Dlg" || formFontName == "MS Shell Dlg 2")
        return QStringLiteral("Liberation Sans");
    if (formFontName == "Courier New" || formFontName == "Courier")
        return QStringLiteral("Liberation Mono");
    if (formFontName == "Times New Roman" || formFontName == "MS Serif")
        return QStringLiteral("Liberation Serif");
    return toQ(formFontName);
}

BuiltForm buildForm(const FormObject& root, const std::string& rootClass, QWidget& form, const FormHandlers& handlers)
{
    BuiltForm built;
    TreeBuilder(handlers, built).buildRoot(root, rootClass, form);
    return built;
}

} // namespace quillbox
