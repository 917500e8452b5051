/*
 * Holds the table that ties each component class of a form to a widget and to the properties it
 * accepts. A property row pairs a name with a function that reads the value through Builder's
 * checked readers and hands it to the widget or to the geometry and tab entry being collected.
 * kindOf finds the class; commonRow and findRow then find the row for a property, the shared rows
 * being kept apart from a kind's own. Bad values fail at once, while references from one control
 * to another are queued with Builder::link, because their target may not exist yet.
 */
#include "ControlKinds.h"

#include "Controls.h"
#include "FileBrowsing.h"
#include "Platform.h"
#include "Tri.h"
#include "form/FormStream.h"

#include <algorithm>

namespace quillbox {

int Builder::integer(const FormProperty& p, const std::string& where)
{
    if (p.value.kind != FormValueKind::Integer)
        invalid(where);
    return p.value.integer;
}

// True and False are value kinds of their own, so no text is compared. No return is needed at the
// end because invalid() does not return.
bool Builder::boolean(const FormProperty& p, const std::string& where)
{
    if (p.value.kind == FormValueKind::True)
        return true;
    if (p.value.kind == FormValueKind::False)
        return false;
    invalid(where);
}

// The reference points into the property itself, so it is good only as long as that property
// lives.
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

// An integer is taken as it stands, negative system colours included. A name that colorByName does
// not know ends in the same failure as a value of the wrong kind.
TColor Builder::color(const FormProperty& p, const std::string& where)
{
    if (p.value.kind == FormValueKind::Integer)
        return p.value.integer;
    if (p.value.kind == FormValueKind::Identifier)
        if (const auto c = colorByName(p.value.text))
            return *c;
    invalid(where);
}

// Two failures are told apart: a value that is no identifier is reported by the property's place,
// an identifier without a handler by the handler's own name.
FormHandler Builder::handler(const FormProperty& p, const std::string& where) const
{
    const auto it = handlers_.find(identifier(p, where));
    if (it == handlers_.end())
        fail(unknownHandler, p.value.text);
    return it->second;
}

namespace {

// A bitmap as the designer stores it: its 4-byte length, then the BMP file.
QImage bitmapData(std::string_view data, const std::string& where)
{
    // The size is tested first, so that the four length bytes exist before they are read. The
    // length must match exactly: a BMP of 1000 bytes needs data of 1004.
    if (data.size() < 4 || form::ByteReader(data, 0).uint32() != data.size() - 4)
        fail(invalidValue, where);
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(data.data() + 4),
                                    static_cast<int>(data.size() - 4), "BMP");
    // QImage reports data it cannot decode as a null image, not as an error of its own.
    if (image.isNull())
        fail(invalidValue, where);
    return image;
}

// A picture as the designer stores it: the short string of its graphic's class, then that graphic's data.
QImage pictureData(std::string_view data, const std::string& where)
{
    // The first byte is the length of the class name. It is read as unsigned so that lengths from
    // 128 up do not turn negative, and emptiness is tested before the byte is touched.
    if (data.empty() || data.size() < 1u + static_cast<unsigned char>(data[0]))
        fail(invalidValue, where);
    const std::string_view graphicClass = data.substr(1, static_cast<unsigned char>(data[0]));
    if (graphicClass != "TBitmap")
        fail(invalidValue, where);
    // For "TBitmap" the length byte is 7, so 8 bytes are skipped and the bitmap's own length
    // follows.
    return bitmapData(data.substr(1 + graphicClass.size()), where);
}

// An identifier property that names one of a fixed set of values.
template <typename T>
T choice(const Applying& a, std::initializer_list<std::pair<std::string_view, T>> values)
{
    // T has to be written at each call, since it cannot be deduced from a nested braced list. An
    // identifier outside the list fails as an invalid value.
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

// The cast is unchecked. It holds because a kind's rows are meant only for widgets made by that
// kind's create function; a row applied to another widget would be undefined behaviour.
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
         // Only False changes anything: the control can then still be clicked into focus but is
         // skipped by Tab. True leaves the policy the widget's constructor chose.
         if (!Builder::boolean(a.p, a.where))
             a.w.setFocusPolicy(Qt::ClickFocus);
     }},
};

// The button type is a template parameter and not a captured value, because PropertyRow::apply is
// a plain function pointer and takes only lambdas without captures.
template <typename Button>
PropertyRow captionRow()
{
    return {"Caption", [](Builder&, const Applying& a) { as<Button>(a).setText(toQ(Builder::string(a.p, a.where))); }};
}

template <typename Button>
PropertyRow clickRow()
{
    return {"OnClick", [](Builder& b, const Applying& a) {
                // The handler is looked up now, so an unknown name fails while the form is built
                // and not at the first click. The connection keeps its own copy and ends with the
                // widget, which is its context object.
                QObject::connect(&as<Button>(a), &QAbstractButton::clicked, &a.w, [h = b.handler(a.p, a.where)] { h(); });
            }};
}

// Rows of the three list kinds.
std::vector<PropertyRow> listRows(std::vector<PropertyRow> own)
{
    // The shared list rows come first and findRow returns the first match, so a row in own that
    // repeats one of these names would never be reached.
    std::vector<PropertyRow> rows = {
        {"ItemHeight",
         [](Builder& b, const Applying& a) {
             const int h = Builder::integer(a.p, a.where);
             // Zero and negative heights are refused here, before scaling, as the delegate would
             // use the number unchanged for every row.
             if (h <= 0)
                 Builder::invalid(a.where);
             setListItemHeight(as<QListWidget>(a), b.built().scaled(h));
         }},
        {"OnClick",
         [](Builder& b, const Applying& a) {
             // The item passed by the signal is dropped: the handler takes no arguments and has to
             // ask the list for its current row.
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
    // The three flags are placed, tabbable and takesFont, in that order, here and in the kinds
    // below. A notebook takes no focus itself, yet its TabOrder is still recorded in its tab
    // entry, which can hold children.
    return {"TNotebook", [](QWidget& parent) -> QWidget* { return new Notebook(&parent); }, true, true, true,
        {{"PageIndex", [](Builder&, const Applying& a) { as<Notebook>(a).setPageIndex(Builder::integer(a.p, a.where)); }}}};
}

ControlKind pageKind()
{
    return {"TPage",
        [](QWidget& parent) -> QWidget* {
            // The parent arrives as a plain QWidget, so the cast is what enforces that pages sit
            // directly in a notebook.
            auto* notebook = qobject_cast<Notebook*>(&parent);
            if (!notebook)
                fail(unknownClass, "TPage outside a TNotebook");
            auto* page = new NotebookPage(notebook);
            // Pages are appended, so the order in which they are created is their index and the
            // order pageNames() lists them in.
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
              // Only the horizontal part is chosen here; Panel adds vertical centring when it
              // paints.
              as<Panel>(a).setAlignment(choice<Qt::Alignment>(
                  a, {{"taLeftJustify", Qt::AlignLeft}, {"taRightJustify", Qt::AlignRight}, {"taCenter", Qt::AlignHCenter}}));
          }},
         {"BevelOuter", [](Builder&, const Applying& a) { as<Panel>(a).setBevelOuter(bevelCut(a)); }},
         {"BevelInner", [](Builder&, const Applying& a) { as<Panel>(a).setBevelInner(bevelCut(a)); }},
         {"Color",
          [](Builder&, const Applying& a) {
              // A copy of the palette is changed and set back. Window is the role the panel's
              // automatic background fill uses, and a system colour is resolved once, against the
              // palette of this moment.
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
              // The two style names become the flag setRaised takes, so any other name is still
              // refused.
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

// Not tabbable here, though the widget accepts focus by Tab: a TabOrder or TabStop property finds
// no common row for this class.
ControlKind speedButtonKind()
{
    return {"TSpeedButton", [](QWidget& parent) -> QWidget* { return new SpeedButton(&parent); }, true, false, true,
        {captionRow<SpeedButton>(),
         {"Glyph.Data",
          [](Builder&, const Applying& a) {
              if (a.p.value.kind != FormValueKind::Binary)
                  Builder::invalid(a.where);
              // The data starts directly with the bitmap's length, without a class name. setGlyph
              // then makes every pixel of the bottom-left pixel's colour transparent.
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

// Setting Checked emits toggled, which updates the button's focus policy, but not clicked, so
// OnClick does not run while the form is being built.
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
              // Unlike a glyph, a picture carries the name of its graphic class in front of the
              // bitmap.
              as<Image>(a).setPicture(pictureData(a.p.value.text, a.where));
          }}}};
}

ControlKind driveComboBoxKind()
{
    return {"TDriveComboBox", [](QWidget& parent) -> QWidget* { return new DriveComboBox(&parent); }, true, true, true,
        {{"DirList",
          [](Builder& b, const Applying& a) {
              // The widget's pointer is captured and not a, whose references need not outlive this
              // call: the link runs only after every control exists. A target that is missing or
              // of another class fails then, as an unknown component.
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
                       // Linked late for the same reason as DirList above, so the file list may
                       // stand after the directory list in the form.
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

// Colours are passed on as TColor, not resolved against a palette as the panel's is.
ControlKind triShapeKind()
{
    return {"TTriShape", [](QWidget& parent) -> QWidget* { return new TTriShape(&parent); }, true, false, false,
        {{"ColorInner", [](Builder&, const Applying& a) { as<TTriShape>(a).SetColorInner(Builder::color(a.p, a.where)); }},
         {"ColorOuter", [](Builder&, const Applying& a) { as<TTriShape>(a).SetColorOuter(Builder::color(a.p, a.where)); }},
         {"Shadow", [](Builder&, const Applying& a) { as<TTriShape>(a).SetShadow(Builder::boolean(a.p, a.where)); }}}};
}

// The table is built on the first call and never changed afterwards, so references and pointers
// into it stay good for the rest of the program. A new kind has to be added to this list to be
// found.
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

} // namespace

// Never returns an empty result: an unknown class fails here, so callers need no check.
const ControlKind& kindOf(const std::string& className)
{
    for (const ControlKind& kind : controlKinds())
        if (kind.className == className)
            return kind;
    fail(unknownClass, className);
}

// Null is no error yet, since the font and the kind's own rows are still to be tried. A TPage,
// neither placed nor tabbable, gets null for "Width" but still finds "Left".
const PropertyRow* commonRow(const ControlKind& kind, const std::string& name)
{
    if (const PropertyRow* row = findRow(everyControl, name))
        return row;
    if (kind.placed)
        if (const PropertyRow* row = findRow(placedControl, name))
            return row;
    if (kind.tabbable)
        return findRow(tabbableControl, name);
    return nullptr;
}

const PropertyRow* findRow(const std::vector<PropertyRow>& rows, const std::string& name)
{
    // The result points into rows, so the vector must outlive it and stay unchanged; a temporary
    // vector would leave it dangling.
    const auto it = std::find_if(rows.begin(), rows.end(), [&name](const PropertyRow& row) { return row.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

} // namespace quillbox
