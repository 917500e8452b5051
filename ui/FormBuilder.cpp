#include "FormBuilder.h"

#include "Colors.h"
#include "Controls.h"
#include "base/Error.h"
#include "FileBrowsing.h"
#include "Platform.h"
#include "Tri.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

class Builder {
public:
    Builder(const FormHandlers& handlers, BuiltForm& built) : handlers_(handlers), built_(built) {}

    void buildRoot(const FormObject& root, const std::string& rootClass, QWidget& form);

private:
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

    [[noreturn]] static void unknown(const std::string& where) { fail(unknownProperty, where); }
    [[noreturn]] static void invalid(const std::string& where) { fail(invalidValue, where); }
    static int integer(const FormProperty& p, const std::string& where);
    static bool boolean(const FormProperty& p, const std::string& where);
    static const std::string& identifier(const FormProperty& p, const std::string& where);
    static const std::string& string(const FormProperty& p, const std::string& where);
    static TColor color(const FormProperty& p, const std::string& where);
    FormHandler handler(const FormProperty& p, const std::string& where) const;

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

std::uint32_t littleEndian32(std::string_view bytes)
{
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

// A bitmap as the designer stores it: its 4-byte length, then the BMP file.
QImage bitmapData(std::string_view data, const std::string& where)
{
    if (data.size() < 4 || littleEndian32(data) != data.size() - 4)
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

BevelCut bevelCut(const std::string& name, const std::string& where)
{
    if (name == "bvNone")
        return BevelCut::None;
    if (name == "bvLowered")
        return BevelCut::Lowered;
    if (name == "bvRaised")
        return BevelCut::Raised;
    fail(invalidValue, where);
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

QWidget* Builder::create(const FormObject& object, QWidget& parent)
{
    const std::string& c = object.className;
    if (c == "TNotebook")
        return new Notebook(&parent);
    if (c == "TPage") {
        auto* notebook = qobject_cast<Notebook*>(&parent);
        if (!notebook)
            fail(unknownClass, c + " outside a TNotebook");
        auto* page = new NotebookPage(notebook);
        notebook->addWidget(page);
        return page;
    }
    if (c == "TPanel")
        return new Panel(&parent);
    if (c == "TBevel")
        return new Bevel(&parent);
    if (c == "TLabel")
        return new Label(&parent);
    if (c == "TButton")
        return new PushButton(&parent);
    if (c == "TSpeedButton")
        return new SpeedButton(&parent);
    if (c == "TRadioButton")
        return new RadioButton(&parent);
    if (c == "TListBox")
        return new ListBox(&parent);
    if (c == "TImage")
        return new Image(&parent);
    if (c == "TDriveComboBox")
        return new DriveComboBox(&parent);
    if (c == "TDirectoryListBox")
        return new DirectoryListBox(&parent);
    if (c == "TFileListBox")
        return new FileListBox(&parent);
    if (c == "TTriShape")
        return new TTriShape(&parent);
    fail(unknownClass, c);
}

void Builder::applyProperty(const FormObject& object, const FormProperty& p, QWidget& w, Geometry& geometry,
                            TabEntry& entry)
{
    const std::string where = whereOf(object, p);
    const std::string& name = p.name;
    const std::string& cls = object.className;
    const bool isPage = cls == "TPage";
    // Controls that never take the focus have no place in the tab order.
    const bool tabbable = cls != "TLabel" && cls != "TSpeedButton" && cls != "TBevel" && cls != "TImage"
        && cls != "TTriShape" && !isPage;

    if (name == "Left")
        geometry.left = integer(p, where);
    else if (name == "Top")
        geometry.top = integer(p, where);
    else if (name == "Width" && !isPage)
        geometry.width = integer(p, where);
    else if (name == "Height" && !isPage)
        geometry.height = integer(p, where);
    else if (name == "Visible" && !isPage)
        w.setVisible(boolean(p, where));
    else if (name == "Enabled" && !isPage)
        w.setEnabled(boolean(p, where));
    else if (name == "HelpContext" && !isPage)
        w.setProperty("helpContext", integer(p, where));
    else if (name == "Tag")
        w.setProperty("tag", integer(p, where));
    else if (name == "TabOrder" && tabbable)
        entry.tabOrder = integer(p, where);
    else if (name == "TabStop" && tabbable) {
        if (!boolean(p, where))
            w.setFocusPolicy(Qt::ClickFocus);
    } else if (cls != "TTriShape" && cls != "TBevel" && cls != "TImage" && !isPage && applyFont(p, w, where)) {
    } else if (cls == "TPage" && name == "Caption") {
        static_cast<NotebookPage&>(w).setPageName(toQ(string(p, where)));
    } else if (cls == "TNotebook" && name == "PageIndex") {
        static_cast<Notebook&>(w).setPageIndex(integer(p, where));
    } else if (cls == "TPanel") {
        auto& panel = static_cast<Panel&>(w);
        if (name == "Caption")
            panel.setCaption(toQ(string(p, where)));
        else if (name == "Alignment") {
            const std::string& a = identifier(p, where);
            if (a == "taLeftJustify")
                panel.setAlignment(Qt::AlignLeft);
            else if (a == "taRightJustify")
                panel.setAlignment(Qt::AlignRight);
            else if (a == "taCenter")
                panel.setAlignment(Qt::AlignHCenter);
            else
                invalid(where);
        } else if (name == "BevelOuter")
            panel.setBevelOuter(bevelCut(identifier(p, where), where));
        else if (name == "BevelInner")
            panel.setBevelInner(bevelCut(identifier(p, where), where));
        else if (name == "Color") {
            QPalette pal = panel.palette();
            pal.setColor(QPalette::Window, toQColor(color(p, where), pal));
            panel.setPalette(pal);
        } else
            unknown(where);
    } else if (cls == "TBevel") {
        auto& bevel = static_cast<Bevel&>(w);
        if (name == "Shape") {
            const std::string& s = identifier(p, where);
            if (s == "bsBox")
                bevel.setShape(Bevel::Shape::Box);
            else if (s == "bsFrame")
                bevel.setShape(Bevel::Shape::Frame);
            else if (s == "bsTopLine")
                bevel.setShape(Bevel::Shape::TopLine);
            else if (s == "bsBottomLine")
                bevel.setShape(Bevel::Shape::BottomLine);
            else if (s == "bsLeftLine")
                bevel.setShape(Bevel::Shape::LeftLine);
            else if (s == "bsRightLine")
                bevel.setShape(Bevel::Shape::RightLine);
            else
                invalid(where);
        } else if (name == "Style") {
            const std::string& s = identifier(p, where);
            if (s != "bsLowered" && s != "bsRaised")
                invalid(where);
            bevel.setRaised(s == "bsRaised");
        } else
            unknown(where);
    } else if (cls == "TLabel") {
        auto& label = static_cast<Label&>(w);
        if (name == "Caption")
            label.setText(toQ(string(p, where)));
        else if (name == "AutoSize")
            label.setAutoSize(boolean(p, where));
        else
            unknown(where);
    } else if (cls == "TButton") {
        auto& button = static_cast<PushButton&>(w);
        if (name == "Caption")
            button.setText(toQ(string(p, where)));
        else if (name == "Default")
            button.setDefault(boolean(p, where));
        else if (name == "Cancel")
            button.setCancel(boolean(p, where));
        else if (name == "OnClick")
            QObject::connect(&button, &QPushButton::clicked, &button, [h = handler(p, where)] { h(); });
        else
            unknown(where);
    } else if (cls == "TSpeedButton") {
        auto& button = static_cast<SpeedButton&>(w);
        if (name == "Caption")
            button.setText(toQ(string(p, where)));
        else if (name == "Glyph.Data") {
            if (p.value.kind != FormValueKind::Binary)
                invalid(where);
            button.setGlyph(bitmapData(p.value.text, where));
        } else if (name == "Layout") {
            const std::string& l = identifier(p, where);
            if (l == "blGlyphLeft")
                button.setGlyphLayout(SpeedButton::GlyphLayout::Left);
            else if (l == "blGlyphRight")
                button.setGlyphLayout(SpeedButton::GlyphLayout::Right);
            else if (l == "blGlyphTop")
                button.setGlyphLayout(SpeedButton::GlyphLayout::Top);
            else if (l == "blGlyphBottom")
                button.setGlyphLayout(SpeedButton::GlyphLayout::Bottom);
            else
                invalid(where);
        } else if (name == "Spacing")
            button.setSpacing(integer(p, where));
        else if (name == "OnClick")
            QObject::connect(&button, &QAbstractButton::clicked, &button, [h = handler(p, where)] { h(); });
        else
            unknown(where);
    } else if (cls == "TRadioButton") {
        auto& radio = static_cast<RadioButton&>(w);
        if (name == "Caption")
            radio.setText(toQ(string(p, where)));
        else if (name == "Checked")
            radio.setChecked(boolean(p, where));
        else if (name == "OnClick")
            QObject::connect(&radio, &QAbstractButton::clicked, &radio, [h = handler(p, where)] { h(); });
        else
            unknown(where);
    } else if (cls == "TListBox" || cls == "TDirectoryListBox" || cls == "TFileListBox") {
        auto& list = static_cast<QListWidget&>(w);
        if (name == "ItemHeight") {
            const int h = integer(p, where);
            if (h <= 0)
                invalid(where);
            setListItemHeight(list, built_.scaled(h));
        } else if (name == "OnClick")
            QObject::connect(&list, &QListWidget::itemClicked, &list, [h = handler(p, where)] { h(); });
        else if (name == "OnDblClick")
            QObject::connect(&list, &QListWidget::itemDoubleClicked, &list, [h = handler(p, where)] { h(); });
        else if (cls == "TListBox" && name == "Sorted")
            static_cast<ListBox&>(w).setSorted(boolean(p, where));
        else if (cls == "TFileListBox" && name == "Mask")
            static_cast<FileListBox&>(w).setMask(toQ(string(p, where)));
        else if (cls == "TDirectoryListBox" && name == "FileList") {
            auto* dirs = static_cast<DirectoryListBox*>(&w);
            link<FileListBox>(identifier(p, where), [dirs](FileListBox* files) { dirs->setFileList(files); });
        } else
            unknown(where);
    } else if (cls == "TDriveComboBox" && name == "DirList") {
        auto* drives = static_cast<DriveComboBox*>(&w);
        link<DirectoryListBox>(identifier(p, where), [drives](DirectoryListBox* dirs) { drives->setDirList(dirs); });
    } else if (cls == "TImage" && name == "Picture.Data") {
        if (p.value.kind != FormValueKind::Binary)
            invalid(where);
        static_cast<Image&>(w).setPicture(pictureData(p.value.text, where));
    } else if (cls == "TTriShape") {
        auto& tri = static_cast<TTriShape&>(w);
        if (name == "ColorInner")
            tri.SetColorInner(color(p, where));
        else if (name == "ColorOuter")
            tri.SetColorOuter(color(p, where));
        else if (name == "Shadow")
            tri.SetShadow(boolean(p, where));
        else
            unknown(where);
    } else {
        unknown(where);
    }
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
    std::optional<int> clientWidth, clientHeight;
    QString caption;
    bool dialogFrame = false;
    std::vector<std::string> borderIcons = {"biSystemMenu", "biMinimize", "biMaximize"};
    for (const auto& p : root.properties) {
        const std::string where = whereOf(root, p);
        if (p.name == "Left" || p.name == "Top" || p.name == "PixelsPerInch")
            integer(p, where);  // the window is placed by Position
        else if (p.name == "ClientWidth")
            clientWidth = integer(p, where);
        else if (p.name == "ClientHeight")
            clientHeight = integer(p, where);
        else if (p.name == "TextHeight") {
            built_.designTextHeight = integer(p, where);
            if (built_.designTextHeight <= 0)
                invalid(where);
        } else if (p.name == "Caption")
            caption = toQ(string(p, where));
        else if (p.name == "BorderStyle") {
            const std::string& s = identifier(p, where);
            if (s != "bsDialog" && s != "bsSingle" && s != "bsSizeable" && s != "bsNone")
                invalid(where);
            dialogFrame = s == "bsDialog";
        } else if (p.name == "BorderIcons") {
            if (p.value.kind != FormValueKind::Set)
                invalid(where);
            for (const auto& m : p.value.members)
                if (m != "biSystemMenu" && m != "biMinimize" && m != "biMaximize" && m != "biHelp")
                    invalid(where);
            borderIcons = p.value.members;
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
        else if (!applyFont(p, form, where))
            unknown(where);
    }
    // The text height in whole pixels as the classic font metrics give it: ascent and descent each rounded up.
    const QFontMetricsF metrics(form.font());
    built_.textHeight = static_cast<int>(std::ceil(metrics.ascent()) + std::ceil(metrics.descent()));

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

    form.setWindowTitle(caption);
    const auto has = [&borderIcons](const char* icon) {
        return std::find(borderIcons.begin(), borderIcons.end(), icon) != borderIcons.end();
    };
    Qt::WindowFlags flags = (dialogFrame ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (has("biSystemMenu"))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (has("biMinimize") && !dialogFrame)
        flags |= Qt::WindowMinimizeButtonHint;
    if (has("biMaximize") && !dialogFrame)
        flags |= Qt::WindowMaximizeButtonHint;
    form.setWindowFlags(flags);
    const QSize client(built_.scaled(clientWidth.value_or(form.width())),
                       built_.scaled(clientHeight.value_or(form.height())));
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
