// quillbox-window-run: the window's run over a folder of form files, driven as a user drives it (Add All on
// the folder, the pairs from the catalogue, Finish) on the real window, for bench/compare-window.sh to time
// against quillbox-cli swap with the same pairs. Prints the completion message, or what ended the run, and the
// seconds from Finish to the end of the run, on standard error.

#include "Main.h"
#include "Platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every box told on standard error; the run asks nothing.
class PrintedDialogs : public quillbox::Dialogs {
public:
    bool failed = false;
    void showPlain(const std::string& text) override { say("plain", text); }
    void showError(const std::string& text) override { say("error", text); }
    void showInformation(const std::string& text) override { say("information", text); }
    void showInformationDetails(const std::string& text, const std::string&) override { say("information", text); }
    bool confirm(const std::string& text) override
    {
        say("confirm", text);
        return false;
    }
    void showFailure(const std::string& message) override
    {
        failed = true;
        say("failure", message + ".");
    }
    std::optional<std::string> prompt(const std::string& caption, const std::string&, const std::string&,
                                      int) override
    {
        say("prompt", caption);
        return std::nullopt;
    }

private:
    static void say(const char* kind, const std::string& text) { std::fprintf(stderr, "%s: %s\n", kind, text.c_str()); }
};

class NoHelp : public quillbox::Help {
public:
    void showTopic(const std::string&, int, QWidget*) override {}
};

bool selectText(QListWidget& list, const std::string& text)
{
    for (int row = 0; row < list.count(); ++row) {
        if (quillbox::fromQ(list.item(row)->text()) == text) {
            list.setCurrentRow(row);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool backups = !args.empty() && args.front() == "--backup";
    if (backups)
        args.erase(args.begin());
    if (args.size() < 2) {
        std::fputs("usage: quillbox-window-run [--backup] FOLDER SRC=DST...\n", stderr);
        return 2;
    }
    const std::string folder = std::filesystem::absolute(args.front()).string();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const auto equals = args[k].find('=');
        if (equals == std::string::npos)
            return 2;
        pairs.emplace_back(args[k].substr(0, equals), args[k].substr(equals + 1));
    }

    // A program folder of its own, whose catalogue holds the names of the pairs.
    const std::filesystem::path programDir =
        std::filesystem::temp_directory_path() / ("quillbox-window-run-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(programDir);
    {
        std::ofstream catalogue(programDir / "tarnwick.cmp", std::ios::binary);
        for (const auto& [src, dst] : pairs)
            catalogue << src << "\r\n" << dst << "\r\n";
    }

    quillbox::setApplicationTitle("Quillbox");
    PrintedDialogs dialogs;
    NoHelp help;
    int status = 0;
    {
        quillbox::TfmMain w(dialogs, help, (programDir / "quillbox").string());
        w.show();
        if (backups)
            w.radBackup->click();
        w.btnNext->click();
        w.dirs->setDirectory(quillbox::pathFromBytes(folder));
        w.btnAddAllF->click();
        w.btnNext->click();
        for (const auto& [src, dst] : pairs) {
            if (!selectText(*w.listC, src))
                return 2;
            w.btnSRC->click();
            if (!selectText(*w.listC, dst))
                return 2;
            w.btnDST->click();
        }
        w.btnNext->click();
        std::fprintf(stderr, "%d forms, %zu pairs\n", w.listF->count(), pairs.size());
        QElapsedTimer clock;
        clock.start();
        w.btnNext->click();
        // The event loop as the program runs it, left once the run has ended.
        QEventLoop loop;
        QTimer ended;
        QObject::connect(&ended, &QTimer::timeout, [&] {
            if (!w.runUnderWay())
                loop.quit();
        });
        ended.start(5);
        loop.exec();
        std::fprintf(stderr, "run: %.3f s\n", static_cast<double>(clock.nsecsElapsed()) / 1e9);
        status = dialogs.failed || w.btnNext->text() != QStringLiteral("Done") ? 1 : 0;
    }
    std::filesystem::remove_all(programDir);
    return status;
}
