// Start-up: the application's title and help file, the main window, the event loop.

#include "Main.h"
#include "Platform.h"

#include <QApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    quillbox::setApplicationTitle("Quillbox");
    // The names the desktop knows the program by (the Name and the file name of its menu entry), so that it
    // groups the window with that entry.
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLBOX_APP_ID));
    quillbox::setApplicationHelpFile("D:\\TOOLS\\KESTRL\\TARNWICK.HLP");

    quillbox::QtDialogs dialogs;
    quillbox::QtHelp help;
    const QByteArray programFileName = QFile::encodeName(QCoreApplication::applicationFilePath());
    std::unique_ptr<quillbox::TfmMain> fmMain;
    try {
        fmMain = std::make_unique<quillbox::TfmMain>(
            dialogs, help, std::string(programFileName.constData(), static_cast<std::size_t>(programFileName.size())));
    } catch (const std::exception& e) {
        // The window's own description did not build: there is no window to open.
        dialogs.showFailure(e.what());
        return 1;
    }
    dialogs.setOwner(fmMain.get());
    // The application icon is the window's own, the one its form describes and the installed icons are made of.
    if (!fmMain->form().icon.isNull())
        QApplication::setWindowIcon(fmMain->windowIcon());
    fmMain->show();
    QApplication::exec();
    // The window is destroyed as the program ends; its destroy handler runs then.
    fmMain.reset();
    return 0;
}
