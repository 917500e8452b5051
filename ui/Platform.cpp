/*
 * Puts up the window's modal boxes and prompt, shows the built-in help, and reads and writes the
 * X11 frame hints of a window. The message methods turn their bytes into QString with toQ and go
 * through showBox, which returns only once the user has answered; prompt and the help topic build
 * their own boxes in the same modal way. Two process-wide strings hold the title and help file,
 * and showFailure reads the title each time, so it has to be set before the first failure to
 * appear in the caption. Without QUILLBOX_HAVE_XCB the frame request does nothing and the hints
 * read back empty.
 */
#include "Platform.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#if QUILLBOX_HAVE_XCB
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace quillbox {

namespace {

#if QUILLBOX_HAVE_XCB
// Null without a QGuiApplication or when Qt runs on a platform other than X11, so callers test it
// first. The connection is Qt's own and must not be closed here.
xcb_connection_t* x11Connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer. The 0 passed for only-if-exists has the server create the atom
// when it is missing, so XCB_ATOM_NONE comes back only when the request fails.
xcb_atom_t motifHintsAtom(xcb_connection_t* connection)
{
    static constexpr char name[] = "_MOTIF_WM_HINTS";
    // The length leaves out the terminating zero: the array has 16 bytes, the name 15.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // xcb hands over replies allocated with malloc, so they go back through free, which also
    // accepts null.
    std::free(reply);
    return atom;
}

// The Motif window manager hints: which fields are set, the functions and the decorations allowed.
constexpr std::uint32_t mwmHintsFunctions = 1u << 0;
constexpr std::uint32_t mwmHintsDecorations = 1u << 1;
constexpr std::uint32_t mwmFuncMove = 1u << 2;
constexpr std::uint32_t mwmDecorBorder = 1u << 1;
constexpr std::uint32_t mwmDecorTitle = 1u << 3;
#endif

// A function's own static is built on first use, so the title can be set or read even while other
// static objects are being constructed.
std::string& titleStore()
{
    static std::string title;
    return title;
}

std::string& helpFileStore()
{
    static std::string helpFile;
    return helpFile;
}

// Error boxes take the application title cut to its first 63 characters, as the classic error box does.
constexpr qsizetype maxCaptionLength = 63;

// True only when OK was the button clicked. Escape and the window's close box count as Cancel
// where there is one and otherwise as OK, so a box with a single button can always be dismissed.
bool showBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text, bool withCancel,
             const QString& details = {})
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, owner);
    if (!details.isEmpty())
        box.setDetailedText(details);
    QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    if (withCancel) {
        QPushButton* cancel = box.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
    } else {
        box.setEscapeButton(ok);
    }
    box.setDefaultButton(ok);
    box.exec();
    return box.clickedButton() == ok;
}

QString programFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

// Leaves the window alone when there is no X11 connection, when the widget is not a top-level
// window, or when the atom cannot be had.
void requestDialogFrame([[maybe_unused]] QWidget& window)
{
#if QUILLBOX_HAVE_XCB
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window.isWindow())
        return;
    const xcb_atom_t atom = motifHintsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return;
    // The five fields come to 3, 4, 10, 0, 0: both flag bits, move alone, then border (2) plus
    // title (8). The last two fields have no flag set and so carry no request.
    const std::uint32_t hints[5] = {mwmHintsFunctions | mwmHintsDecorations, mwmFuncMove,
                                    mwmDecorBorder | mwmDecorTitle, 0, 0};
    // The property's type is the same atom as its name. Format 32 with a count of 5 means five
    // 32-bit values, which the array must match.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom, atom,
                        32, 5, hints);
    // xcb buffers its requests; the flush sends this one now, so that the window manager can find
    // the hints when the window is mapped.
    xcb_flush(connection);
#endif
}

std::vector<unsigned> motifHintsOf([[maybe_unused]] QWidget& window)
{
    std::vector<unsigned> values;
#if QUILLBOX_HAVE_XCB
    xcb_connection_t* connection = x11Connection();
    // Tested before winId is called, because winId would create a native window for a widget that
    // has none.
    if (!connection || !window.windowHandle())
        return values;
    const xcb_atom_t atom = motifHintsAtom(connection);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom, XCB_ATOM_ANY, 0, 5),
        nullptr);
    // A missing property still gives a reply, but with format 0, so nothing is copied.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 20 bytes give 5 values. The copy has to be made before the reply
        // is freed.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
#endif
    return values;
}

void setApplicationTitle(const std::string& title)
{
    titleStore() = title;
}

// Refers to the stored string itself, so a caller that keeps the reference sees a title set later.
const std::string& applicationTitle()
{
    return titleStore();
}

void setApplicationHelpFile(const std::string& helpFile)
{
    helpFileStore() = helpFile;
}

const std::string& applicationHelpFile()
{
    return helpFileStore();
}

void QtDialogs::showPlain(const std::string& text)
{
    showBox(owner_, QMessageBox::NoIcon, programFileName(), toQ(text), false);
}

void QtDialogs::showError(const std::string& text)
{
    showBox(owner_, QMessageBox::Critical, QStringLiteral("Error"), toQ(text), false);
}

void QtDialogs::showInformation(const std::string& text)
{
    showBox(owner_, QMessageBox::Information, QStringLiteral("Information"), toQ(text), false);
}

void QtDialogs::showInformationDetails(const std::string& text, const std::string& details)
{
    // A few lines fit the box; a longer list shows on request, in a box of its own that scrolls.
    constexpr int mostLinesShown = 10;
    const QString shown = toQ(details);
    // Line breaks are counted, not lines: 9 breaks are 10 lines and still go into the box, 10
    // breaks are 11 lines and go to the details. Empty details take the first branch and add no
    // blank lines.
    if (shown.count(QLatin1Char('\n')) < mostLinesShown)
        showBox(owner_, QMessageBox::Information, QStringLiteral("Information"),
                shown.isEmpty() ? toQ(text) : toQ(text) + QStringLiteral("\n\n") + shown, false);
    else
        showBox(owner_, QMessageBox::Information, QStringLiteral("Information"), toQ(text), false, shown);
}

bool QtDialogs::confirm(const std::string& text)
{
    return showBox(owner_, QMessageBox::Question, QStringLiteral("Confirm"), toQ(text), true);
}

// The full stop is added here, so messages are passed without one: "Disk full" shows as "Disk
// full.".
void QtDialogs::showFailure(const std::string& message)
{
    showBox(owner_, QMessageBox::Critical, toQ(applicationTitle()).left(maxCaptionLength),
            toQ(message) + QLatin1Char('.'), false);
}

// Cancel or Escape gives nullopt, while OK on an emptied field gives an empty string; callers can
// tell the two apart.
std::optional<std::string> QtDialogs::prompt(const std::string& caption, const std::string& label,
                                             const std::string& initial, int maxLength)
{
    QDialog dialog(owner_);
    dialog.setWindowTitle(toQ(caption));
    // The layout and controls belong to the dialog and go with it when the function returns, so
    // none is deleted by hand.
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(toQ(label), &dialog);
    auto* edit = new QLineEdit(&dialog);
    // Set before the text, so an initial value that is too long is cut: with a limit of 5,
    // "abcdef" becomes "abcde".
    edit->setMaxLength(maxLength);
    edit->setText(toQ(initial));
    // With the whole text selected, the first key typed replaces it.
    edit->selectAll();
    text->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The button box only emits signals; these two connections are what close the dialog and set
    // the result tested below.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(text);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    edit->setFocus();
    // Wide enough for its title beside the frame's icon and buttons, at any font size.
    dialog.setMinimumWidth(std::max(dialog.sizeHint().width(),
                                    dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 120));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return fromQ(edit->text());
}

// An empty result means the context has no topic, and showTopic relies on that. The texts spell
// out button names and keys, so they need changing by hand along with the controls.
QString QtHelp::topicText(int context)
{
    switch (context) {
    case 1:
        return QStringLiteral("Moving through the wizard and choosing form files\n\n"
                              "Next and Back move between the pages; Cancel closes Quillbox without changing "
                              "anything. The list on the right of the second page holds the form files that "
                              "will be changed. A form file is accepted only when its unit (.PAS) lies beside "
                              "it.\n\n"
                              "Keys: Tab and Shift+Tab reach every control and button; Enter or Space presses "
                              "the focused button, and Enter elsewhere presses Next; Esc is Cancel; Alt+B is "
                              "Back. Delete in the list of included form files removes the selected one.");
    case 4:
        return QStringLiteral("Building the swap pairs\n\n"
                              "Pick a class in the upper list and press Add Source, then pick its replacement "
                              "and press Add Dest. Add New and Remove edit the list of class names; Kemra "
                              "Upgrade appends a ready-made set of pairs. The pairs run in the order listed.\n\n"
                              "Keys: type a name's first letters to select it in a list; Tab reaches Add Source, "
                              "Add Dest and the other buttons, and Enter or Space presses them; Alt+A is Add "
                              "New, Alt+R removes the selected class name and Alt+E the selected pair, as does "
                              "Delete in the pair list.");
    case 6:
        return QStringLiteral("Backups\n\n"
                              "With backups on, every form file that changes is copied to *.DBK and every unit "
                              "that changes to *.PBK before it is rewritten. Files in which nothing is "
                              "replaced are left as they are.");
    case 7:
        return QStringLiteral("Finding form files\n\n"
                              "Choose a drive, open a directory with a double click and pick form files from "
                              "the list below it. Add All takes every form file of the directory.\n\n"
                              "Keys: in the directory list type a folder's first letters to select it, Enter "
                              "opens it and Backspace opens its parent; in the file list Enter adds the selected "
                              "form file and moves on to the next.");
    default:
        return {};
    }
}

// The help file is not opened, only named in the box's details; a context without a topic shows
// nothing.
void QtHelp::showTopic(const std::string& helpFile, int context, QWidget* owner)
{
    const QString text = topicText(context);
    if (text.isEmpty())
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quillbox Help"), text, QMessageBox::NoButton, owner);
    box.setDetailedText(QStringLiteral("Help file %1, topic %2").arg(QFile::decodeName(helpFile.c_str())).arg(context));
    box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace quillbox
