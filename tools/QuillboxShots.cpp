// quillbox-shots OUTDIR: builds the real main window offscreen and renders each of its four pages to
// OUTDIR/page1.png ... page4.png, so that its look can be checked by eye. Not part of the shipped program.

#include "Main.h"
#include "Platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPixmap>

#include <cstdio>

namespace {

// Boxes are written to standard error instead of waiting for a click nobody will make.
class PrintedDialogs : public quillbox::Dialogs {
public:
    // The kind is printed in front of the text, so boxes of different sorts can be told apart in
    // the output.
    void showPlain(const std::string& text) override { say("plain", text); }
    void showError(const std::string& text) override { say("error", text); }
    void showInformation(const std::string& text) override { say("information", text); }
    void showInformationDetails(const std::string& text, const std::string& details) override
    {
        say("information", text + "\n" + details);
    }
    bool confirm(const std::string& text) override
    {
        say("confirm", text);
        // The answer is no and comes back at once, so the caller is not held up.
        return false;
    }
    void showFailure(const std::string& message) override { say("failure", message + "."); }
    std::optional<std::string> prompt(const std::string& caption, const std::string&, const std::string&,
                                      int) override
    {
        say("prompt", caption);
        // An empty optional rather than an empty string: nothing was entered, which is not the
        // same as a blank entry.
        return std::nullopt;
    }

private:
    static void say(const char* kind, const std::string& text) { std::fprintf(stderr, "%s: %s\n", kind, text.c_str()); }
};

class NoHelp : public quillbox::Help {
public:
    void showTopic(const std::string&, int, QWidget*) override {}
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillbox-shots OUTDIR\n");
        return 2;
    }
    // This must come before the QApplication, which picks its platform plugin as it is
    // constructed. A platform already named in the environment is kept; a variable that is set but
    // empty counts as not set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillbox::setApplicationTitle("Quillbox");
    const QString outDir = QFile::decodeName(argv[1]);
    // mkpath makes the missing parent folders too, and succeeds when the folder is already there.
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "quillbox-shots: cannot create %s\n", argv[1]);
        return 1;
    }
    // Declared before the window that is given them, so they are destroyed after it.
    PrintedDialogs dialogs;
    NoHelp help;
    try {
        const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
        quillbox::TfmMain window(dialogs, help, std::string(program.constData(), static_cast<std::size_t>(program.size())));
        window.show();
        // No event loop runs in this program, so the pending layout and paint events are handled
        // here, before the sizes are read.
        QApplication::processEvents();
        std::printf("window font %s, text height %d (designed for %d), client %dx%d\n",
                    qPrintable(window.font().family()), window.form().textHeight, window.form().designTextHeight,
                    window.width(), window.height());
        for (int page = 0; page < 4; ++page) {
            // Page indexes count from 0 and file names from 1: index 3 is saved as page4.png.
            window.NB->setPageIndex(page);
            if (page == 3)
                window.panDone->setVisible(true);  // the completion panel, as it shows after the run
            // The page switch and the panel may leave events waiting; they are handled before the
            // window is grabbed.
            QApplication::processEvents();
            const QString file = QDir(outDir).filePath(QStringLiteral("page%1.png").arg(page + 1));
            // The format follows from the .png suffix. The first failure ends the program, and the
            // pages saved before it stay.
            if (!window.grab().save(file)) {
                std::fprintf(stderr, "quillbox-shots: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillbox-shots: %s\n", e.what());
        return 1;
    }
    return 0;
}
