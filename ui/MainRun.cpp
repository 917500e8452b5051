// Finish: the swap run on its worker thread, its progress on the panels of the last page, Cancel during the
// run, and the end of the run: the completion, or what ended it and the files it had written.

#include "Main.h"

#include "WindowRun.h"
#include "base/DecimalText.h"

#include <QCloseEvent>
#include <QTimer>

#include <string_view>
#include <utility>
#include <vector>

namespace quillbox {
namespace {

// The step of a pair in which its form and unit files are written.
constexpr std::string_view savingFiles = "Saving Files..";

// "12 of 300 forms", behind the step in the status panel.
std::string formsCount(std::size_t told, std::size_t forms)
{
    std::string text;
    appendDecimal(text, static_cast<std::int64_t>(told));
    text += " of ";
    appendDecimal(text, static_cast<std::int64_t>(forms));
    text += " forms";
    return text;
}

// The warnings of a run, a line each as the command line prints them.
std::string warningLines(const std::vector<std::string>& warnings)
{
    std::string lines;
    for (const auto& warning : warnings)
        lines += (lines.empty() ? "Warning: " : "\nWarning: ") + warning;
    return lines;
}

} // namespace

void TfmMain::finish()
{
    // The run checks every file before it writes any, and goes on a thread of its own so that the window keeps
    // answering: Cancel stops it between pairs. The wizard waits on page 4 until it ends, Back and Finish
    // disabled.
    shown_ = RunShown{};
    shown_.forms = selection_.entries().size();
    // Every form is read first, before anything is written.
    shown_.status = "Reading files..";
    panstat->setCaption(toQ(shown_.status + " " + formsCount(0, shown_.forms)));
    SwapOptions options = wholeRunOptions();
    options.makeBackups = radBackup->isChecked();
    // The units of the classes the run brings into a unit: the table shipped beside the program (or installed
    // with it) and the user's own.
    runUses_ = UsesSettings{defaultClassUnits(AppDir), pairs_->DstNames(), {}};
    options.uses = &runUses_;
    // What the run tells is shown a little later in one go, some twenty times a second, rather than as each
    // event comes: painting the panels for every step of every pair would keep a processor busy.
    constexpr int showEveryMs = 50;
    // A run that cannot start (no thread to be had) leaves the wizard as it was, on Finish.
    run_ = std::make_unique<WindowRun>(
        *this,
        [this] {
            QTimer::singleShot(showEveryMs, this, [this] { runGuarded(dialogs_, [this] { showRunEvents(); }); });
        },
        selection_.entries(), pairs_->SrcNames(), pairs_->DstNames(), options);
    btnNext->setEnabled(false);
    btnBack->setEnabled(false);
    btnCancel->setEnabled(true);
}

void TfmMain::showRunEvents()
{
    if (!run_)
        return;
    // Every event in the order told, as the command line prints them; the panels are painted when the event
    // loop next gets to them.
    bool ended = false;
    for (RunEvent& event : run_->take()) {
        switch (event.kind) {
        case RunEvent::Kind::File: {
            shown_.form = std::move(event.text);
            shown_.formWritten = false;
            ++shown_.formsTold;
            // The panel may have to cut a long path; its tool tip keeps it whole.
            const QString path = pathFromBytes(shown_.form);
            panfile->setToolTip(path);
            panfile->setCaption(path);
            break;
        }
        case RunEvent::Kind::Skipped: ++shown_.formsTold; break;
        case RunEvent::Kind::Status:
            shown_.status = std::move(event.text);
            panstat->setCaption(toQ(shown_.status + " " + formsCount(shown_.formsTold, shown_.forms)));
            break;
        case RunEvent::Kind::Total: {
            std::string digits;
            appendDecimal(digits, event.total);
            panChg->setCaption(toQ(digits));
            break;
        }
        case RunEvent::Kind::Written:
            // A pair tells its files together, after its form: its backups while "Backing Up..", then its form and
            // unit files while "Saving Files..". The first of these counts the form, whether it is the form file
            // or a file of its unit (a C++ source alone may name a class); a backup alone changes nothing.
            if (shown_.status == savingFiles && !shown_.formWritten) {
                shown_.formWritten = true;
                ++shown_.formsWritten;
            }
            if (!shown_.written.empty())
                shown_.written += '\n';
            shown_.written += event.text;
            break;
        case RunEvent::Kind::End: ended = true; break;
        }
    }
    if (ended)
        runEnded();
}

void TfmMain::runEnded()
{
    const std::unique_ptr<WindowRun> run = std::move(run_);
    btnNext->setEnabled(true);
    btnCancel->setEnabled(true);
    if (!run->failure()) {
        panDone->show();
        btnNext->setText(QStringLiteral("Done"));
        btnCancel->setEnabled(false);
        focusShownPage();
        // What is left to be done by hand goes below the message, as the command line warns of it.
        const std::string warnings = warningLines(run->warnings());
        if (warnings.empty())
            dialogs_.showInformation(completionMessage(run->changedLines(), run->filesWritten()));
        else
            dialogs_.showInformationDetails(completionMessage(run->changedLines(), run->filesWritten()), warnings);
        return;
    }
    // A run that failed or was stopped leaves the wizard on Finish, with Back to the pairs and the files: the
    // panels show how far it got, and the forms it wrote are named. Finish runs again from the first form.
    btnBack->setEnabled(true);
    focusShownPage();
    std::string written = formsCount(shown_.formsWritten, shown_.forms) + " were written.";
    try {
        std::rethrow_exception(run->failure());
    } catch (const SwapInterrupted& e) {
        panstat->setCaption(toQ(e.what()));
        written = e.what() + (". " + written);
    } catch (const Error& e) {
        // The message stays the window's own; the file it concerns is shown where the run shows its files.
        if (!e.path().empty()) {
            const QString path = pathFromBytes(e.path());
            panfile->setToolTip(path);
            panfile->setCaption(path);
        }
        dialogs_.showFailure(e.what());
    } catch (const std::exception& e) {
        dialogs_.showFailure(e.what());
    }
    // The pairs it did swap may have left something to be done by hand, told below their files as after a run
    // that completes.
    std::string details = shown_.written;
    const std::string warnings = warningLines(run->warnings());
    if (!details.empty() && !warnings.empty())
        details += '\n';
    dialogs_.showInformationDetails(written, details + warnings);
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    // A window closed during a run stops it as Cancel does, and stays to tell what the run wrote.
    if (run_) {
        run_->requestStop();
        btnCancel->setEnabled(false);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace quillbox
