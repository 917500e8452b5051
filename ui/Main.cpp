/*
 * Builds the wizard window from its form text and steers it from page to page. The constructor
 * parses the text, has buildForm make the controls and tie their events to guarded methods, and
 * binds the controls to the fields before FormCreate uses them. From then on the page index of NB
 * is the wizard's state: Next and Back switch on it, move it and set the buttons to suit. Key
 * presses reach dialogKey through the event filter, and Enter, Delete and Escape click buttons
 * there, so keyboard and mouse run the same handlers. A run in run_ changes what Cancel does, and
 * the destructor ends it first.
 */
#include "Main.h"

#include "Accessible.h"

#include "base/Error.h"
#include "form/FormStream.h"
#include "form/Conversions.h"
#include "form/FormTree.h"
#include "WindowRun.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>

#include <cstdint>
#include <limits>
#include <utility>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function where it is expanded,
// and inside quillbox that name would not match the global one the resource compiler generates.
static void initUiResources()
{
    Q_INIT_RESOURCE(ui);
}

namespace quillbox {

std::string mainFormText()
{
    // Registers the compiled-in files; when they are linked in from a static library, the path
    // below could not be opened without it.
    initUiResources();
    QFile file(QStringLiteral(":/quillbox/Main.dfm.txt"));
    if (!file.open(QIODevice::ReadOnly))
        fail(msg::cannotOpenFile, ":/quillbox/Main.dfm.txt");
    const QByteArray bytes = file.readAll();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Cuts after the last separator and keeps it, so a file name can be appended directly:
// "/opt/app/prog" gives "/opt/app/", and "prog" gives an empty string. On Windows a colon counts
// too, so "C:prog" gives "C:".
std::string programDirectory(const std::string& programFileName)
{
#ifdef _WIN32
    const auto cut = programFileName.find_last_of("\\/:");
#else
    const auto cut = programFileName.find_last_of('/');
#endif
    return cut == std::string::npos ? std::string() : programFileName.substr(0, cut + 1);
}

TfmMain::TfmMain(Dialogs& dialogs, Help& help, std::string programFileName, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), help_(help), programFileName_(std::move(programFileName))
{
    // Every handler runs inside the guard, so a failure ends the handler and shows the error box.
    auto guarded = [this](void (TfmMain::*method)()) {
        // Page and focus are noted before the handler runs and compared afterwards. Only a changed
        // page or a focused control that became disabled moves the focus, so other handlers leave
        // the user where they were. NB is tested because it is null until bindControls has run.
        return [this, method] {
            QWidget* focused = focusWidget();
            const int page = NB ? NB->pageIndex() : -1;
            runGuarded(dialogs_, [this, method] { (this->*method)(); });
            if (NB && (NB->pageIndex() != page || (focused && !focused->isEnabled())))
                focusShownPage();
        };
    };
    // The keys must match the event names written in the form text, since the builder fails on a
    // handler it cannot find here.
    const FormHandlers handlers = {
        {"FormCreate", guarded(&TfmMain::FormCreate)},
        {"FormDestroy", guarded(&TfmMain::FormDestroy)},
        {"btnNextClick", guarded(&TfmMain::btnNextClick)},
        {"btnBackClick", guarded(&TfmMain::btnBackClick)},
        {"btnCancelClick", guarded(&TfmMain::btnCancelClick)},
        {"btnaddFClick", guarded(&TfmMain::btnaddFClick)},
        {"btndelFClick", guarded(&TfmMain::btndelFClick)},
        {"btnAddAllFClick", guarded(&TfmMain::btnAddAllFClick)},
        {"btnDelFAllClick", guarded(&TfmMain::btnDelFAllClick)},
        {"filesDblClick", guarded(&TfmMain::filesDblClick)},
        {"btnaddCClick", guarded(&TfmMain::btnaddCClick)},
        {"btnRemCClick", guarded(&TfmMain::btnRemCClick)},
        {"btnSRCClick", guarded(&TfmMain::btnSRCClick)},
        {"btnDSTClick", guarded(&TfmMain::btnDSTClick)},
        {"btnKemraUpgClick", guarded(&TfmMain::btnKemraUpgClick)},
        {"btnRemoveSDClick", guarded(&TfmMain::btnRemoveSDClick)},
    };
    installAccessibleControls();
    std::string binary;
    ConvertTextToForm(mainFormText(), binary);
    built_ = buildForm(readFormTree(binary), "TfmMain", *this, handlers);
    bindControls();
    nameControls(*this);

    // Covers the form and every descendant that exists now; a widget created later needs its own
    // filter for the dialog keys to work in it.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // The focused control is drawn as focused however the focus came there, not only after a Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] {
        setAttribute(Qt::WA_KeyboardFocusChange);
        showDefaultButton();
    });
    showDefaultButton();

    // Comes last because FormCreate already uses the bound controls.
    if (built_.onCreate)
        built_.onCreate();
}

TfmMain::~TfmMain()
{
    // A run under way is asked to stop and waited for: its pairs are never cut.
    run_.reset();
    disconnect(focusWatch_);
    // The controls still exist here: Qt deletes child widgets in the QWidget destructor, after
    // this body and after the members are gone.
    if (built_.onDestroy)
        built_.onDestroy();
}

void TfmMain::bindControls()
{
    // The cast target is deduced from the field's declared type, so a component of another class
    // gives null and fails just like a missing one. A new field needs both its declaration and a
    // line below.
    auto bind = [this](auto*& field, const char* name) {
        const auto it = built_.controls.find(name);
        field = it == built_.controls.end() ? nullptr
                                            : qobject_cast<std::remove_reference_t<decltype(*field)>*>(it->second);
        if (!field)
            fail("Unknown component %s", name);
    };
    bind(btnBack, "btnBack");
    bind(btnNext, "btnNext");
    bind(btnCancel, "btnCancel");
    bind(Bevel, "Bevel");
    bind(NB, "NB");
    bind(Panel2, "Panel2");
    bind(PicImage, "PicImage");
    bind(Label1, "Label1");
    bind(Label2, "Label2");
    bind(Label3, "Label3");
    bind(Label4, "Label4");
    bind(Label5, "Label5");
    bind(Label14, "Label14");
    bind(listF, "listF");
    bind(DriveComboBox1, "DriveComboBox1");
    bind(dirs, "dirs");
    bind(files, "files");
    bind(btnaddF, "btnaddF");
    bind(btndelF, "btndelF");
    bind(Label6, "Label6");
    bind(Label7, "Label7");
    bind(listC, "listC");
    bind(TriShape1, "TriShape1");
    bind(Label10, "Label10");
    bind(TriShape2, "TriShape2");
    bind(Label12, "Label12");
    bind(TriShape3, "TriShape3");
    bind(btnSRC, "btnSRC");
    bind(btnDST, "btnDST");
    bind(btnaddC, "btnaddC");
    bind(btnRemC, "btnRemC");
    bind(radBackup, "radBackup");
    bind(radNoBackup, "radNoBackup");
    bind(TriShape4, "TriShape4");
    bind(Label16, "Label16");
    bind(Label17, "Label17");
    bind(panfile, "panfile");
    bind(Label18, "Label18");
    bind(panstat, "panstat");
    bind(panDone, "panDone");
    bind(Bevel2, "Bevel2");
    bind(Label19, "Label19");
    bind(Label22, "Label22");
    bind(btnRemoveSD, "btnRemoveSD");
    bind(list, "list");
    bind(Label8, "Label8");
    bind(Label9, "Label9");
    bind(btnAddAllF, "btnAddAllF");
    bind(btnDelFAll, "btnDelFAll");
    bind(Label11, "Label11");
    bind(panChg, "panChg");
    bind(btnKemraUpg, "btnKemraUpg");
}

void TfmMain::FormCreate()
{
    AppDir = programDirectory(programFileName_);
    // The list must exist before the next two lines, which keep pointers into it.
    pairs_ = std::make_unique<PairList>();
    SrcNames = &pairs_->SrcNames();
    DstNames = &pairs_->DstNames();
    loadCatalogue();
    NB->setPageIndex(0);
}

void TfmMain::FormDestroy()
{
    // Cleared before the owner is freed, so that neither pointer outlives the lists.
    SrcNames = nullptr;
    DstNames = nullptr;
    pairs_.reset();
}

void TfmMain::btnNextClick()
{
    switch (NB->pageIndex()) {
    // A page entered again holds what it held: Next goes on at once when its list is not empty.
    case 0:
        NB->setPageIndex(1);
        btnBack->setEnabled(true);
        btnNext->setEnabled(!selection_.entries().empty());
        break;
    case 1:
        NB->setPageIndex(2);
        btnNext->setEnabled(!pairs_->displayLines().empty());
        break;
    case 2:
        NB->setPageIndex(3);
        btnNext->setText(QStringLiteral("Finish"));
        btnBack->setEnabled(false);
        break;
    default:
        // On the last page the same button has two roles: it starts the run, and once the
        // completion panel is shown it closes the window. Visibility is asked relative to this
        // window, so the answer holds even while the window itself is hidden.
        if (panDone->isVisibleTo(this))
            close();
        else
            finish();
        break;
    }
}

void TfmMain::btnBackClick()
{
    switch (NB->pageIndex()) {
    case 1:
        NB->setPageIndex(0);
        btnBack->setEnabled(false);
        btnNext->setEnabled(true);
        break;
    case 2:
        NB->setPageIndex(1);
        btnNext->setEnabled(true);
        break;
    case 3:
        // Only after a run that failed or was stopped: back to the pairs, which the run left as they were.
        NB->setPageIndex(2);
        btnNext->setText(QStringLiteral("Next >"));
        btnNext->setEnabled(true);
        break;
    default:
        break;
    }
}

void TfmMain::btnCancelClick()
{
    if (!run_) {
        close();
        return;
    }
    // As Ctrl-C stops the command line: no pair starts any more, those under way finish.
    run_->requestStop();
    // One request is enough, and Escape is then no longer used either, because dialogKey checks
    // this button. run_ stays set, as the pairs under way still have to finish.
    btnCancel->setEnabled(false);
}

void TfmMain::focusShownPage()
{
    // The form files page starts where the user browses, in the directory list; the other pages at their first
    // control in tab order. A page without one (the last) leaves the focus on Next, never on Cancel.
    QWidget* page = NB->currentWidget();
    // Presetting the directory list skips the search below, whose condition requires first to be
    // null.
    QWidget* first = NB->pageIndex() == 1 ? dirs : nullptr;
    // The focus chain is a ring through the whole window, so the walk ends on returning to this.
    // Controls of other pages are in the ring too, hence the ancestor test.
    for (QWidget* w = nextInFocusChain(); !first && w && w != this; w = w->nextInFocusChain())
        if (page && page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(this)
            && (w->focusPolicy() & Qt::TabFocus))
            first = w;
    if (!first && btnNext->isEnabled())
        first = btnNext;
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

QAbstractButton* TfmMain::enterButton(QWidget* target) const
{
    if (target == dirs || target == files)
        return target == files ? btnaddF : nullptr;
    // A radio button is also a QAbstractButton but is left out, so Enter on it goes on to Next
    // instead of choosing it.
    if (auto* button = qobject_cast<QAbstractButton*>(target); button && !qobject_cast<QRadioButton*>(button))
        return button;
    return btnNext;
}

void TfmMain::showDefaultButton()
{
    QWidget* focused = focusWidget();
    // With nothing focused the window itself is asked about, which gives Next. In the file list
    // the answer is btnaddF and in the directory list null, so none of the three buttons is then
    // marked.
    QAbstractButton* pressed = enterButton(focused ? focused : this);
    for (PushButton* button : {btnBack, btnNext, btnCancel})
        button->setDefault(button == pressed);
}

bool TfmMain::dialogKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
{
    // Enter on the numeric keypad carries the keypad modifier and must still count as plain; with
    // Shift, Ctrl or Alt the key is left to the control.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A list's key acts on the row the focus is drawn on, also when that row is not selected yet.
    auto selectFocusedRow = [](QWidget* control) {
        if (auto* rows = qobject_cast<QListWidget*>(control); rows && rows->selectedItems().isEmpty() && rows->currentItem())
            rows->currentItem()->setSelected(true);
    };
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QAbstractButton* button = enterButton(target);
        if (target == files && button && button->isEnabled())
            selectFocusedRow(target);
        // A disabled button leaves the key to the focused control.
        if (!button || !button->isEnabled() || !button->isVisibleTo(this))
            return false;
        button->click();
        return true;
    }
    if (key == Qt::Key_Delete && (target == listF || target == list)) {
        // Clicking a disabled button does nothing, but the key counts as used all the same.
        selectFocusedRow(target);
        (target == listF ? btndelF : btnRemoveSD)->click();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (!btnCancel->isEnabled())
            return false;
        btnCancel->click();
        return true;
    }
    if (key == Qt::Key_F1) {
        // Looks for the nearest help context from the control outwards, ending with the window
        // itself. A widget without the property reads as 0 and passes the question to its parent;
        // if none has one, F1 is used up without effect.
        for (QWidget* w = target; w; w = w == this ? nullptr : w->parentWidget()) {
            const int context = w->property("helpContext").toInt();
            if (context != 0) {
                runGuarded(dialogs_, [&] { help_.showTopic(applicationHelpFile(), context, this); });
                return true;
            }
        }
        return true;
    }
    return false;
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // A child that is a window of its own, such as a drop-down list, keeps its keys. Returning
        // true stops the event before the control sees it.
        if (widget && widget->window() == this && dialogKey(widget, key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfmMain::showEvent(QShowEvent* event)
{
    // The native window exists now and is not yet mapped: the frame hints reach the window manager in time.
    constexpr Qt::WindowFlags boxes =
        Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    // Applies only when the form asked for none of the title bar boxes; spontaneous events come
    // from the window system, for instance when a minimized window is restored.
    if (isWindow() && !event->spontaneous() && !(windowFlags() & boxes))
        requestDialogFrame(*this);
    if (built_.centred && !centred_ && isWindow()) {
        // Centred on the first show only, so a window hidden and shown again stays where the user
        // moved it.
        centred_ = true;
        if (const QScreen* s = screen()) {
            // The frame is centred rather than the client area, so the title bar counts, within
            // the part of the screen that task bars leave free.
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

} // namespace quillbox
