#pragma once

// The platform layer of the window: the application's title and help file, modal message boxes and the
// prompt, the help engine, and the one guard every handler runs inside.

#include "Dialogs.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class QWidget;

namespace quillbox {

// Set once at start-up; the error box is captioned with the title.
void setApplicationTitle(const std::string& title);
const std::string& applicationTitle();
void setApplicationHelpFile(const std::string& helpFile);
const std::string& applicationHelpFile();

// 8-bit texts shown and read back unchanged, byte for byte.
inline QString toQ(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string fromQ(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Asks the window manager for a dialog frame: a title and a border, no system menu, no minimise, maximise or
// close box, and neither resizing nor any function but moving. Qt's window flags say so already, but on X11
// Qt leaves the decorations out of the Motif hints, and window managers draw every box unless told; this
// writes them. To be called once the native window exists and before it is mapped (from a show event).
void requestDialogFrame(QWidget& window);

// The Motif hints of a shown top-level window as the X server holds them (flags, functions, decorations);
// empty where there is no X11 connection or no such property.
std::vector<unsigned> motifHintsOf(QWidget& window);

// Modal message boxes and the one-line prompt, owned by the given window (or none).
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }

    void showPlain(const std::string& text) override;
    void showError(const std::string& text) override;
    void showInformation(const std::string& text) override;
    void showInformationDetails(const std::string& text, const std::string& details) override;
    bool confirm(const std::string& text) override;
    void showFailure(const std::string& message) override;
    std::optional<std::string> prompt(const std::string& caption, const std::string& label,
                                      const std::string& initial, int maxLength) override;

private:
    QWidget* owner_;
};

// The help engine: shows the topic of a context number in a help file for an owner window.
class Help {
public:
    virtual ~Help() = default;
    virtual void showTopic(const std::string& helpFile, int context, QWidget* owner) = 0;
};

// A Windows help file cannot be opened here; this shows a short built-in text for the window's topics.
class QtHelp : public Help {
public:
    void showTopic(const std::string& helpFile, int context, QWidget* owner) override;
    // The built-in text of a topic, empty for a context without one.
    static QString topicText(int context);
};

// Runs a handler; a failure it raises ends it and is reported in the error box, so no exception ever
// reaches the event loop. What the handler changed before it failed stays changed.
template <typename Handler>
void runGuarded(Dialogs& dialogs, Handler&& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& e) {
        try {
            dialogs.showFailure(e.what());
        } catch (...) {
            // A box that cannot be shown leaves nothing more to report to.
        }
    }
}

} // namespace quillbox
