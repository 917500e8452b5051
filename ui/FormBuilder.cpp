#include "FormBuilder.h"

#include "Colors.h"
#include "Controls.h"
#include "FileBrowsing.h"
#include "base/Error.h"
#include "form/FormStream.h"
#include "Platform.h"
#include "Tri.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quillbox {

namespace {

constexpr std::string_view unknownClass = "Unknown component class %s";
constexpr std::string_view unknownProperty = "Unknown property %s";
constexpr std::string_view unknownHandler = "Unknown event handler %s";
constexpr std::string_view unknownComponent = "Unknown component %s";
constexpr std::string_view invalidValue = "Invalid value of property %s";

// Where a control sits in the tab order of its container; controls without one follow in creation order.
struct TabEntry {
    QWidget* widget;
    std::optional<int> tabOrder;
    std::vector<TabEntry> children;
};

struct Geometry {
    std::optional<int> left, top, width, height;
};

// What the form's properties say of its window, applied once the scale is known.
struct FormWindow {
    std::optional<int> clientWidth, clientHeight;
    QString caption;
    bool dialogFrame = false;
    std::vector<std::string> borderIcons = {"biSystemMenu", "biMinimize", "biMaximize"};
};

class Builder {
public:
    Builder(const FormHandlers& handlers, BuiltForm& built) : handlers_(handlers), built_(built) {}

    void buildRoot(const FormObject& root, const std::string& rootClass, QWidget& form);

    // What the rows of the control kinds use.
    [[noreturn]] static void unknown(const std::string& where) { fail(unknownProperty, where); }
    [[noreturn]] static void invalid(const std::string& where) { fail(invalidValue, where); }
    static int integer(const FormProperty& p, const std::string& where);
    static bool boolean(const FormProperty& p, const std::string& where);
    static const std::string& identifier(const FormProperty& p, const std::string& where);
    static const std::string& string(const FormProperty& p, const std::string& where);
    static TColor color(const FormProperty& p, const std::string& where);
    FormHandler handler(const FormProperty& p, const std::string& where) const;
    const BuiltForm& built() const { return built_; }

    // Connects a control to the one named target once every control exists.
    template <typename Target, typename Connect>
    void link(const std::string& target, Connect connect)
    {
        links_.push_back([this, target, connect] {
            const auto it = built_.controls.find(target);
            auto* found = it == built_.controls.end() ? nullptr : qobject_cast<Target*>(it->second);
            if (!found)
                fail(unknownComponent, target);
            connect(found);
        });
    }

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

    const FormHandlers& handlers_;
    BuiltForm& built_;
    std::vector<std::function<void()>> links_;  // run when every control exists: links may point forward
    std::vector<Placed> placed_;
};

std::string whereOf(const FormObject& object, const FormProperty& property)
{
    return (object.name.empty() ? object.className : object.name) + "." + property.name;
}

int Builder::integer(const FormProperty& p, const std::string& where)
{
    if (p.value.kind != FormValueKind::Integer)
        invalid(where);
    return p.value.integer;
}

bool Builder::boolean(const FormProperty& p, const std::string& where)
{
    if (p.value.kind == FormValueKind::True)
        return true;
    if (p.value.kind == FormValueKind::False)
        return false;
    invalid(where);
}

const std::string& Builder::identifier(const FormProperty& p, const std::string& where)
{
    if (p.value.kind != FormValueKind::Identifier)
        invalid(where);
    return p.value.text;
}

const std::string& Builder::string(const FormProperty& p, const std::string& where)
{
    if (p.value.kind != FormValueKind::String)
        invalid(where);
    return p.value.text;
}

TColor Builder::color(const FormProperty& p, const std::string& where)
{
    if (p.value.kind == FormValueKind::Integer)
        return p.value.integer;
    if (p.value.kind == FormValueKind::Identifier)
        if (const auto c = colorByName(p.value.text))
            return *c;
    invalid(where);
}

FormHandler Builder::handler(const FormProperty& p, const std::string& where) const
{
    const auto it = handlers_.find(identifier(p, where));
    if (it == handlers_.end())
        fail(unknownHandler, p.value.text);
    return it->second;
}

// A bitmap as the designer stores it: its 4-byte length, then the BMP file.
QImage bitmapData(std::string_view data, const std::string& where)
{
    if (data.size() < 4 || form::ByteReader(data, 0).uint32() != data.size() - 4)
        fail(invalidValue, where);
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(data.data() + 4),
                                    static_cast<int>(data.size() - 4), "BMP");
    if (image.isNull())
        fail(invalidValue, where);
    return image;
}

// A picture as the designer stores it: the short string of its graphic's class, then that graphic's data.
QImage pictureData(std::string_view data, const std::string& where)
{
    if (data.empty() || data.size() < 1u + static_cast<unsigned char>(data[0]))
        fail(invalidValue, where);
    const std::string_view graphicClass = data.substr(1, static_cast<unsigned char>(data[0]));
    if (graphicClass != "TBitmap")
        fail(invalidValue, where);
    return bitmapData(data.substr(1 + graphicClass.size()), where);
}

bool Builder::applyFont(const FormProperty& p, QWidget& widget, const std::string& where)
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

// ---- The kinds of control: per class, how it is made and the properties it takes

// One property being applied: its value, the control, where it stands (for messages), and the control's
// geometry and tab entry, which the common rows fill in.
struct Applying {
    const FormProperty& p;
    QWidget& w;
    const std::string& where;
    Geometry& geometry;
    TabEntry& entry;
};

struct PropertyRow {
    std::string_view name;
    void (*apply)(Builder& builder, const Applying& a);
};

struct ControlKind {
    std::string_view className;
    QWidget* (*create)(QWidget& parent);
    // Takes the rows of a control's place and state (size, visibility, help); a page fills its notebook and has
    // none of them.
    bool placed;
    // Takes the focus, so has a place in the tab order.
    bool tabbable;
    bool takesFont;
    std::vector<PropertyRow> properties;
};

// An identifier property that names one of a fixed set of values.
template <typename T>
T choice(const Applying& a, std::initializer_list<std::pair<std::string_view, T>> values)
{
    const std::string& name = Builder::identifier(a.p, a.where);
    for (const auto& [spelling, value] : values)
        if (spelling == name)
            return value;
    Builder::invalid(a.where);
}

BevelCut bevelCut(const Applying& a)
{
    return choice<BevelCut>(a, {{"bvNone", BevelCut::None}, {"bvLowered", BevelCut::Lowered}, {"bvRaised", BevelCut::Raised}});
}

template <typename Control>
Control& as(const Applying& a)
{
    return static_cast<Control&>(a.w);
}

// Rows every control takes, pages included.
const std::vector<PropertyRow> everyControl = {
    {"Left", [](Builder&, const Applying& a) { a.geometry.left = Builder::integer(a.p, a.where); }},
    {"Top", [](Builder&, const Applying& a) { a.geometry.top = Builder::integer(a.p, a.where); }},
    {"Tag", [](Builder&, const Applying& a) { a.w.setProperty("tag", Builder::integer(a.p, a.where)); }},
};

// Rows of a control's size and state.
const std::vector<PropertyRow> placedControl = {
    {"Width", [](Builder&, const Applying& a) { a.geometry.width = Builder::integer(a.p, a.where); }},
    {"Height", [](Builder&, const Applying& a) { a.geometry.height = Builder::integer(a.p, a.where); }},
    {"Visible", [](Builder&, const Applying& a) { a.w.setVisible(Builder::boolean(a.p, a.where)); }},
    {"Enabled", [](Builder&, const Applying& a) { a.w.setEnabled(Builder::boolean(a.p, a.where)); }},
    {"HelpContext",
     [](Builder&, const Applying& a) { a.w.setProperty("helpContext", Builder::integer(a.p, a.where)); }},
};

// Rows of a control that takes the focus.
const std::vector<PropertyRow> tabbableControl = {
    {"TabOrder", [](Builder&, const Applying& a) { a.entry.tabOrder = Builder::integer(a.p, a.where); }},
    {"TabStop",
     [](Builder&, const Applying& a) {
         if (!Builder::boolean(a.p, a.where))
             a.w.setFocusPolicy(Qt::ClickFocus);
     }},
};

template <typename Button>
PropertyRow captionRow()
{
    return {"Caption", [](Builder&, const Applying& a) { as<Button>(a).setText(toQ(Builder::string(a.p, a.where))); }};
}

template <typename Button>
PropertyRow clickRow()
{
    return {"OnClick", [](Builder& b, const Applying& a) {
                QObject::connect(&as<Button>(a), &QAbstractButton::clicked, &a.w, [h = b.handler(a.p, a.where)] { h(); });
            }};
}

// Rows of the three list kinds.
std::vector<PropertyRow> listRows(std::vector<PropertyRow> own)
{
    std::vector<PropertyRow> rows = {
        {"ItemHeight",
         [](Builder& b, const Applying& a) {
             const int h = Builder::integer(a.p, a.where);
             if (h <= 0)
                 Builder::invalid(a.where);
             setListItemHeight(as<QListWidget>(a), b.built().scaled(h));
         }},
        {"OnClick",
         [](Builder& b, const Applying& a) {
             QObject::connect(&as<QListWidget>(a), &QListWidget::itemClicked, &a.w,
                              [h = b.handler(a.p, a.where)] { h(); });
         }},
        {"OnDblClick",
         [](Builder& b, const Applying& a) {
             QObject::connect(&as<QListWidget>(a), &QListWidget::itemDoubleClicked, &a.w,
                              [h = b.handler(a.p, a.where)] { h(); });
         }},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

ControlKind notebookKind()
{
    return {"TNotebook", [](QWidget& parent) -> QWidget* { return new Notebook(&parent); }, true, true, true,
        {{"PageIndex", [](Builder&, const Applying& a) { as<Notebook>(a).setPageIndex(Builder::integer(a.p, a.where)); }}}};
}

ControlKind pageKind()
{
    return {"TPage",
        [](QWidget& parent) -> QWidget* {
            auto* notebook = qobject_cast<Notebook*>(&parent);
            if (!notebook)
                fail(unknownClass, "TPage outside a TNotebook");
            auto* page = new NotebookPage(notebook);
            notebook->addWidget(page);
            return page;
        },
        false, false, false,
        {{"Caption",
          [](Builder&, const Applying& a) { as<NotebookPage>(a).setPageName(toQ(Builder::string(a.p, a.where))); }}}};
}

ControlKind panelKind()
{
    return {"TPanel", [](QWidget& parent) -> QWidget* { return new Panel(&parent); }, true, true, true,
        {{"Caption", [](Builder&, const Applying& a) { as<Panel>(a).setCaption(toQ(Builder::string(a.p, a.where))); }},
         {"Alignment",
          [](Builder&, const Applying& a) {
              as<Panel>(a).setAlignment(choice<Qt::Alignment>(
                  a, {{"taLeftJustify", Qt::AlignLeft}, {"taRightJustify", Qt::AlignRight}, {"taCenter", Qt::AlignHCenter}}));
          }},
         {"BevelOuter", [](Builder&, const Applying& a) { as<Panel>(a).setBevelOuter(bevelCut(a)); }},
         {"BevelInner", [](Builder&, const Applying& a) { as<Panel>(a).setBevelInner(bevelCut(a)); }},
         {"Color",
          [](Builder&, const Applying& a) {
              QPalette pal = a.w.palette();
              pal.setColor(QPalette::Window, toQColor(Builder::color(a.p, a.where), pal));
              a.w.setPalette(pal);
          }}}};
}

ControlKind bevelKind()
{
    return {"TBevel", [](QWidget& parent) -> QWidget* { return new Bevel(&parent); }, true, false, false,
        {{"Shape",
          [](Builder&, const Applying& a) {
              as<Bevel>(a).setShape(choice<Bevel::Shape>(
                  a, {{"bsBox", Bevel::Shape::Box}, {"bsFrame", Bevel::Shape::Frame},
                      {"bsTopLine", Bevel::Shape::TopLine}, {"bsBottomLine", Bevel::Shape::BottomLine},
                      {"bsLeftLine", Bevel::Shape::LeftLine}, {"bsRightLine", Bevel::Shape::RightLine}}));
          }},
         {"Style",
          [](Builder&, const Applying& a) {
              as<Bevel>(a).setRaised(choice<bool>(a, {{"bsLowered", false}, {"bsRaised", true}}));
          }}}};
}

ControlKind labelKind()
{
    return {"TLabel", [](QWidget& parent) -> QWidget* { return new Label(&parent); }, true, false, true,
        {{"Caption", [](Builder&, const Applying& a) { as<Label>(a).setText(toQ(Builder::string(a.p, a.where))); }},
         {"AutoSize", [](Builder&, const Applying& a) { as<Label>(a).setAutoSize(Builder::boolean(a.p, a.where)); }}}};
}

ControlKind buttonKind()
{
    return {"TButton", [](QWidget& parent) -> QWidget* { return new PushButton(&parent); }, true, true, true,
        {captionRow<PushButton>(),
         {"Default", [](Builder&, const Applying& a) { as<PushButton>(a).setDefault(Builder::boolean(a.p, a.where)); }},
         {"Cancel", [](Builder&, const Applying& a) { as<PushButton>(a).setCancel(Builder::boolean(a.p, a.where)); }},
         clickRow<PushButton>()}};
}

ControlKind speedButtonKind()
{
    return {"TSpeedButton", [](QWidget& parent) -> QWidget* { return new SpeedButton(&parent); }, true, false, true,
        {captionRow<SpeedButton>(),
         {"Glyph.Data",
          [](Builder&, const Applying& a) {
              if (a.p.value.kind != FormValueKind::Binary)
                  Builder::invalid(a.where);
              as<SpeedButton>(a).setGlyph(bitmapData(a.p.value.text, a.where));
          }},
         {"Layout",
          [](Builder&, const Applying& a) {
              as<SpeedButton>(a).setGlyphLayout(choice<SpeedButton::GlyphLayout>(
                  a, {{"blGlyphLeft", SpeedButton::GlyphLayout::Left}, {"blGlyphRight", SpeedButton::GlyphLayout::Right},
                      {"blGlyphTop", SpeedButton::GlyphLayout::Top},
                      {"blGlyphBottom", SpeedButton::GlyphLayout::Bottom}}));
          }},
         {"Spacing", [](Builder&, const Applying& a) { as<SpeedButton>(a).setSpacing(Builder::integer(a.p, a.where)); }},
         clickRow<SpeedButton>()}};
}

ControlKind radioButtonKind()
{
    return {"TRadioButton", [](QWidget& parent) -> QWidget* { return new RadioButton(&parent); }, true, true, true,
        {captionRow<RadioButton>(),
         {"Checked", [](Builder&, const Applying& a) { as<RadioButton>(a).setChecked(Builder::boolean(a.p, a.where)); }},
         clickRow<RadioButton>()}};
}

ControlKind listBoxKind()
{
    return {"TListBox", [](QWidget& parent) -> QWidget* { return new ListBox(&parent); }, true, true, true,
        listRows({{"Sorted",
                   [](Builder&, const Applying& a) { as<ListBox>(a).setSorted(Builder::boolean(a.p, a.where)); }}})};
}

ControlKind imageKind()
{
    return {"TImage", [](QWidget& parent) -> QWidget* { return new Image(&parent); }, true, false, false,
        {{"Picture.Data",
          [](Builder&, const Applying& a) {
              if (a.p.value.kind != FormValueKind::Binary)
                  Builder::invalid(a.where);
              as<Image>(a).setPicture(pictureData(a.p.value.text, a.where));
          }}}};
}

ControlKind driveComboBoxKind()
{
    return {"TDriveComboBox", [](QWidget& parent) -> QWidget* { return new DriveComboBox(&parent); }, true, true, true,
        {{"DirList",
          [](Builder& b, const Applying& a) {
              auto* drives = &as<DriveComboBox>(a);
              b.link<DirectoryListBox>(Builder::identifier(a.p, a.where),
                                       [drives](DirectoryListBox* dirs) { drives->setDirList(dirs); });
          }}}};
}

ControlKind directoryListBoxKind()
{
    return {"TDirectoryListBox", [](QWidget& parent) -> QWidget* { return new DirectoryListBox(&parent); }, true, true,
        true,
        listRows({{"FileList",
                   [](Builder& b, const Applying& a) {
                       auto* dirs = &as<DirectoryListBox>(a);
                       b.link<FileListBox>(Builder::identifier(a.p, a.where),
                                           [dirs](FileListBox* files) { dirs->setFileList(files); });
                   }}})};
}

ControlKind fileListBoxKind()
{
    return {"TFileListBox", [](QWidget& parent) -> QWidget* { return new FileListBox(&parent); }, true, true, true,
        listRows({{"Mask",
                   [](Builder&, const Applying& a) { as<FileListBox>(a).setMask(toQ(Builder::string(a.p, a.where))); }}})};
}

ControlKind triShapeKind()
{
    return {"TTriShape", [](QWidget& parent) -> QWidget* { return new TTriShape(&parent); }, true, false, false,
        {{"ColorInner", [](Builder&, const Applying& a) { as<TTriShape>(a).SetColorInner(Builder::color(a.p, a.where)); }},
         {"ColorOuter", [](Builder&, const Applying& a) { as<TTriShape>(a).SetColorOuter(Builder::color(a.p, a.where)); }},
         {"Shadow", [](Builder&, const Applying& a) { as<TTriShape>(a).SetShadow(Builder::boolean(a.p, a.where)); }}}};
}

const std::vector<ControlKind>& controlKinds()
{
    static const std::vector<ControlKind> kinds = {
        notebookKind(),
        pageKind(),
        panelKind(),
        bevelKind(),
        labelKind(),
        buttonKind(),
        speedButtonKind(),
        radioButtonKind(),
        listBoxKind(),
        imageKind(),
        driveComboBoxKind(),
        directoryListBoxKind(),
        fileListBoxKind(),
        triShapeKind(),
    };
    return kinds;
}

const ControlKind& kindOf(const std::string& className)
{
    for (const ControlKind& kind : controlKinds())
        if (kind.className == className)
            return kind;
    fail(unknownClass, className);
}

const PropertyRow* findRow(const std::vector<PropertyRow>& rows, const std::string& name)
{
    const auto it = std::find_if(rows.begin(), rows.end(), [&name](const PropertyRow& row) { return row.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

QWidget* Builder::create(const FormObject& object, QWidget& parent)
{
    return kindOf(object.className).create(parent);
}

void Builder::applyProperty(const FormObject& object, const FormProperty& p, QWidget& w, Geometry& geometry,
                            TabEntry& entry)
{
    const std::string where = whereOf(object, p);
    const ControlKind& kind = kindOf(object.className);
    const Applying applying{p, w, where, geometry, entry};
    // The rows every control takes come first, then the font, then the kind's own.
    const PropertyRow* row = findRow(everyControl, p.name);
    if (!row && kind.placed)
        row = findRow(placedControl, p.name);
    if (!row && kind.tabbable)
        row = findRow(tabbableControl, p.name);
    if (row) {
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

void Builder::finish(const FormObject& object, QWidget& w, const Geometry& g)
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

void Builder::place(const Placed& placed) const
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

void Builder::buildChild(const FormObject& object, QWidget& parent, TabEntry& parentEntry)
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

void Builder::buildRoot(const FormObject& root, const std::string& rootClass, QWidget& form)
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
bool Builder::applyWindowProperty(const FormProperty& p, const std::string& where, FormWindow& window)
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
bool Builder::applyFormProperty(const FormProperty& p, const std::string& where, QWidget& form)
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
void Builder::buildControls(const FormObject& root, QWidget& form)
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

void Builder::frameWindow(const FormWindow& window, QWidget& form) const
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
    Builder(handlers, built).buildRoot(root, rootClass, form);
    return built;
}

} // namespace quillbox
