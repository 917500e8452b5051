// The wizard end to end on the real window: navigation through the four pages, Finish over real files on
// disk, a run that fails part way and is run again, the dialog keys, and the completion message.

#include "WizardWindow.h"

#include <gtest/gtest.h>

#include "files/FileIo.h"
#include "units/BackupNames.h"
#include "units/UnitPath.h"

#include <QElapsedTimer>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace quillbox {
namespace {

using Shown = std::vector<std::string>;
using testsupport::formTextOf;
using testsupport::readBytes;

// Two forms whose units and forms hold twelve lines that the pairs TButton -> TBitBtn and TLabel ->
// TStaticText change: three in each file of the first pair, two in the second form and four in its unit (one
// line names both classes and counts once).
constexpr std::string_view mainForm = "object fmMain: TfmMain\r\n"
                                      "  Left = 8\r\n"
                                      "  Caption = 'Main'\r\n"
                                      "  object Button1: TButton\r\n"
                                      "    Caption = 'OK'\r\n"
                                      "  end\r\n"
                                      "  object Button2: TButton\r\n"
                                      "  end\r\n"
                                      "  object Label1: TLabel\r\n"
                                      "  end\r\n"
                                      "end\r\n";
constexpr const char* mainUnit = "unit Main;\r\n"
                                 "interface\r\n"
                                 "type\r\n"
                                 "  TfmMain = class(TForm)\r\n"
                                 "    Button1: TButton;\r\n"
                                 "    Button2: TButton;\r\n"
                                 "    Label1: TLabel;\r\n"
                                 "  end;\r\n"
                                 "implementation\r\n"
                                 "end.\r\n";
constexpr std::string_view otherForm = "object fmOther: TfmOther\r\n"
                                       "  object Button3: TButton\r\n"
                                       "  end\r\n"
                                       "  object Label2: TLabel\r\n"
                                       "  end\r\n"
                                       "end\r\n";
constexpr const char* otherUnit = "unit Other;\r\n"
                                  "{ TButton and TLabel are swapped here }\r\n"
                                  "type\r\n"
                                  "  TfmOther = class(TForm)\r\n"
                                  "    Button3: TButton;\r\n"
                                  "    Label2: TLabel;\r\n"
                                  "    procedure Button3Click(Sender: TObject);\r\n"
                                  "  end;\r\n"
                                  "var\r\n"
                                  "  b: TButton;\r\n"
                                  "end.\r\n";

std::string swapped(std::string_view text)
{
    std::string out(text);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"TButton", "TBitBtn"}, {"TLabel", "TStaticText"}})
        for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    return out;
}

// The captions each panel is given, in order, consecutive repeats left out.
class CaptionRecorder {
public:
    explicit CaptionRecorder(std::initializer_list<Panel*> panels)
    {
        for (Panel* panel : panels)
            QObject::connect(panel, &Panel::captionChanged,
                             [this, panel](const QString& caption) { captions_[panel].push_back(fromQ(caption)); });
    }
    std::vector<std::string> of(const Panel* panel) const
    {
        const auto it = captions_.find(panel);
        return it == captions_.end() ? std::vector<std::string>{} : it->second;
    }

private:
    std::map<const Panel*, std::vector<std::string>> captions_;
};

// What the buttons show: the page, Back, Next and its caption, Cancel.
struct State {
    int page;
    bool back;
    bool next;
    const char* caption;
    bool cancel;
};

constexpr State completed{3, false, true, "Done", false};
constexpr State confirm{3, false, true, "Finish", true};

class Wizard : public testsupport::WizardWindow {
protected:
    ::testing::AssertionResult isIn(const State& s) const
    {
        const TfmMain& w = *window;
        const State now{w.NB->pageIndex(), w.btnBack->isEnabled(), w.btnNext->isEnabled(), nullptr,
                        w.btnCancel->isEnabled()};
        const std::string caption = w.btnNext->text().toStdString();
        if (now.page == s.page && now.back == s.back && now.next == s.next && caption == s.caption
            && now.cancel == s.cancel)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "page " << now.page << ", back " << now.back << ", next " << now.next << " \"" << caption
            << "\", cancel " << now.cancel;
    }

    void makePairs()
    {
        makePair("TButton", "TBitBtn");
        makePair("TLabel", "TStaticText");
    }
    // Pages 1 to 3 as a user goes through them, over the forms folder, ending on page 4 before Finish.
    void comeToFinish(bool backups)
    {
        TfmMain& w = *window;
        if (backups)
            click(w.radBackup);
        click(w.btnNext);
        browseForms();
        click(w.btnAddAllF);
        click(w.btnNext);
        makePairs();
        click(w.btnNext);
        ASSERT_TRUE(isIn({3, false, true, "Finish", true}));
        QCoreApplication::processEvents();
    }
};

TEST_F(Wizard, FinishSwapsEveryFileShowsItsProgressAndTheCount)
{
    const std::string main = addForm("main", mainForm, mainUnit);
    const std::string other = addForm("other", otherForm, otherUnit);
    TfmMain& w = open();
    comeToFinish(true);
    ASSERT_EQ(texts(w.listF), QStringList({pathFromBytes(main), pathFromBytes(other)}));
    ASSERT_TRUE(dialogs.shown().empty());

    CaptionRecorder shown{w.panfile, w.panstat, w.panChg};
    finish();
    // Every step of each pair was shown in the order the run told it, with the form's place in the list; the
    // run read every form before it wrote any.
    const std::vector<std::string> steps = {"Reading files..", "Parsing DFM..", "Parsing PAS..", "Backing Up..",
                                            "Saving Files.."};
    std::vector<std::string> statuses = {"Reading files.. 0 of 2 forms"};
    for (const char* place : {" 1 of 2 forms", " 2 of 2 forms"})
        for (const auto& step : steps)
            statuses.push_back(step + place);
    EXPECT_EQ(shown.of(w.panstat), statuses);
    EXPECT_EQ(shown.of(w.panfile), (std::vector<std::string>{main, other}));
    EXPECT_EQ(shown.of(w.panChg), (std::vector<std::string>{"3", "6", "8", "12"}));

    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 12 times in 4 file(s)." + unknownUnits({"main", "other"})});
    EXPECT_TRUE(isIn(completed));
    EXPECT_TRUE(w.panDone->isVisible());
    EXPECT_EQ(w.panChg->caption(), "12");

    EXPECT_EQ(formTextOf(main), swapped(mainForm));
    EXPECT_EQ(readBytes(dir.file("forms/main.pas")), swapped(mainUnit));
    EXPECT_EQ(formTextOf(other), swapped(otherForm));
    EXPECT_EQ(readBytes(dir.file("forms/other.pas")), swapped(otherUnit));
    EXPECT_EQ(formTextOf(dir.file("forms/main.DBK")), mainForm);
    EXPECT_EQ(readBytes(dir.file("forms/other.pbk")), otherUnit);

    // Cancel is gone: Esc does nothing. Enter on Done closes the window.
    key(Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(isIn(completed));
    w.btnNext->setFocus();
    key(Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

TEST_F(Wizard, WithoutBackupsNoBackupIsWritten)
{
    addForm("main", mainForm, mainUnit);
    open();
    comeToFinish(false);
    finish();
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 6 times in 2 file(s)." + unknownUnits({"main"})});
    EXPECT_FALSE(std::filesystem::exists(dir.file("forms/main.DBK")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("forms/main.pbk")));
}

TEST_F(Wizard, StatesAndTransitionsOfNextAndBack)
{
    addForm("main", mainForm, mainUnit);
    TfmMain& w = open();
    const auto acceptFile = [&] {
        browseForms();
        clickRow(w.files, 0);
        click(w.btnaddF);
    };
    const auto completePair = [&] {
        clickText(w.listC, "TButton");
        click(w.btnSRC);
        clickText(w.listC, "TBitBtn");
        click(w.btnDST);
    };
    const auto removeFirstPair = [&] {
        clickRow(w.list, 0);
        click(w.btnRemoveSD);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        State after;
    };
    const Step steps[] = {
        {"start", [] {}, {0, false, true, "Next >", true}},
        {"Back on page 1", [&] { click(w.btnBack); }, {0, false, true, "Next >", true}},
        {"Next", [&] { click(w.btnNext); }, {1, true, false, "Next >", true}},
        {"Next while waiting", [&] { click(w.btnNext); }, {1, true, false, "Next >", true}},
        {"a file accepted", acceptFile, {1, true, true, "Next >", true}},
        {"Back", [&] { click(w.btnBack); }, {0, false, true, "Next >", true}},
        // A page entered again with entries in its list lets Next go on at once.
        {"Next with files listed", [&] { click(w.btnNext); }, {1, true, true, "Next >", true}},
        {"the listed file accepted again", acceptFile, {1, true, true, "Next >", true}},
        {"Del All", [&] { click(w.btnDelFAll); }, {1, true, false, "Next >", true}},
        {"Add All", [&] { click(w.btnAddAllF); }, {1, true, true, "Next >", true}},
        {"Next", [&] { click(w.btnNext); }, {2, true, false, "Next >", true}},
        {"a source alone", [&] {
             clickText(w.listC, "TLabel");
             click(w.btnSRC);
         }, {2, true, false, "Next >", true}},
        {"its destination", [&] {
             clickText(w.listC, "TStaticText");
             click(w.btnDST);
         }, {2, true, true, "Next >", true}},
        {"Back to the files", [&] { click(w.btnBack); }, {1, true, true, "Next >", true}},
        {"Next with pairs listed", [&] { click(w.btnNext); }, {2, true, true, "Next >", true}},
        {"another pair", completePair, {2, true, true, "Next >", true}},
        {"one of two pairs removed", removeFirstPair, {2, true, true, "Next >", true}},
        {"the last pair removed", removeFirstPair, {2, true, false, "Next >", true}},
        {"the presets", [&] { click(w.btnKemraUpg); }, {2, true, true, "Next >", true}},
        {"Next", [&] { click(w.btnNext); }, confirm},
        {"Back on page 4", [&] { click(w.btnBack); }, confirm},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(isIn(step.after)) << "after " << step.what;
    }
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(w.panDone->isVisible());
    EXPECT_EQ(formTextOf(dir.file("forms/main.DFM")), mainForm);
}

TEST_F(Wizard, AFinishThatWouldFailWritesNothingThenBackLeadsToThePairsAndFinishRunsAgain)
{
    if (testsupport::permissionsIgnored())
        GTEST_SKIP() << "permissions do not hold for this user";
    const std::string main = addForm("main", mainForm, mainUnit);
    const std::string other = addForm("other", otherForm, otherUnit);
    const std::string otherPas = dir.file("forms/other.pas");
    TfmMain& w = open();
    comeToFinish(true);
    testsupport::makeReadOnly(otherPas);

    finish();
    // The whole run is checked before anything is written: the first pair is left as it was too.
    EXPECT_EQ(dialogs.shown(), (Shown{"failure: Cannot create file " + otherPas + ".",
                                      "information: 0 of 2 forms were written."}));
    EXPECT_TRUE(isIn({3, true, true, "Finish", true}));
    EXPECT_FALSE(w.panDone->isVisible());
    // The file the failure concerns is shown where the run shows its files.
    EXPECT_EQ(w.panfile->caption().toStdString(), otherPas);
    EXPECT_EQ(formTextOf(main), mainForm);
    EXPECT_EQ(readBytes(dir.file("forms/main.pas")), mainUnit);
    EXPECT_FALSE(std::filesystem::exists(dir.file("forms/main.DBK")));
    EXPECT_EQ(readBytes(otherPas), otherUnit);

    // Back to the pairs (and the files), then Finish again once the unit can be written.
    click(w.btnBack);
    EXPECT_TRUE(isIn({2, true, true, "Next >", true}));
    click(w.btnNext);
    EXPECT_TRUE(isIn(confirm));
    std::filesystem::permissions(otherPas, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    dialogs.clear();
    finish();
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 12 times in 4 file(s)." + unknownUnits({"main", "other"})});
    EXPECT_TRUE(isIn(completed));
    EXPECT_EQ(readBytes(otherPas), swapped(otherUnit));
    EXPECT_EQ(formTextOf(dir.file("forms/main.DBK")), mainForm);
}

namespace {

std::string failingFile;

void failOnCreate(ReplaceStep step, const std::string& path)
{
    if (step == ReplaceStep::Create && path == failingFile)
        fail(msg::cannotCreateFile, path);
}

} // namespace

TEST_F(Wizard, AFailureDuringTheRunNamesTheFormsItWroteAndLeavesBackOpen)
{
    const std::string main = addForm("main", mainForm, mainUnit);
    const std::string other = addForm("other", otherForm, otherUnit);
    TfmMain& w = open();
    comeToFinish(false);
    // A failure that no check before the run can see (a full disk, say) as the second form is written.
    failingFile = other;
    setReplaceStepHook(failOnCreate);
    finish();
    setReplaceStepHook(nullptr);
    EXPECT_EQ(dialogs.shown(), (Shown{"failure: Cannot create file " + other + ".",
                                      "information: 1 of 2 forms were written.\n" + main + "\n"
                                          + dir.file("forms/main.pas") + unknownUnits({"main"})}));
    EXPECT_TRUE(isIn({3, true, true, "Finish", true}));
    EXPECT_EQ(formTextOf(main), swapped(mainForm));
    EXPECT_EQ(formTextOf(other), otherForm);
    EXPECT_EQ(fromQ(w.panfile->caption()), other);
    EXPECT_EQ(w.panstat->caption(), "Saving Files.. 2 of 2 forms");
}

TEST_F(Wizard, FinishAgainAfterAPartialRunKeepsTheFirstBackups)
{
    const std::string main = addForm("main", mainForm, mainUnit);
    const std::string other = addForm("other", otherForm, otherUnit);
    open();
    comeToFinish(true);
    failingFile = other;
    setReplaceStepHook(failOnCreate);
    finish();
    setReplaceStepHook(nullptr);
    ASSERT_EQ(formTextOf(main), swapped(mainForm));
    ASSERT_EQ(formTextOf(other), otherForm);
    dialogs.clear();

    // The first pair has nothing left to replace: it is neither written nor backed up again, so its backups
    // still hold the files as they were before either run.
    finish();
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 6 times in 2 file(s)." + unknownUnits({"other"})});
    EXPECT_TRUE(isIn(completed));
    EXPECT_EQ(formTextOf(dir.file("forms/main.DBK")), mainForm);
    EXPECT_EQ(readBytes(dir.file("forms/main.pbk")), mainUnit);
    EXPECT_EQ(formTextOf(dir.file("forms/other.DBK")), otherForm);
    EXPECT_EQ(readBytes(dir.file("forms/other.pbk")), otherUnit);
    EXPECT_EQ(formTextOf(main), swapped(mainForm));
    EXPECT_EQ(formTextOf(other), swapped(otherForm));
}

namespace {

// The first pair's first file waits, once, until the test lets it go: the run is under way meanwhile.
std::string heldFile;
std::atomic<bool> held{false};
std::atomic<bool> letGo{false};

void holdOnCreate(ReplaceStep step, const std::string& path)
{
    if (step != ReplaceStep::Create || path != heldFile || held.exchange(true))
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!letGo && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST_F(Wizard, CancelDuringTheRunStopsItAsCtrlCDoesAndTheWindowAnswersMeanwhile)
{
    // More pairs than the run's threads may start ahead of the first one not yet told, so that some are never
    // started.
    constexpr std::size_t count = 160;
    struct Way {
        const char* what;
        std::function<void(TfmMain&)> stop;
    };
    const Way ways[] = {
        {"Cancel", [](TfmMain& w) { click(w.btnCancel); }},
        {"Esc", [this](TfmMain&) { key(Qt::Key_Escape); }},
        {"closing the window", [](TfmMain& w) { w.close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        std::filesystem::remove_all(forms());
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < count; ++k)
            paths.push_back(addForm("F" + std::to_string(100 + k), mainForm, mainUnit));
        dialogs.clear();
        TfmMain& w = open();
        comeToFinish(true);
        heldFile = formBackupPath(paths[0]);
        held = letGo = false;
        setReplaceStepHook(holdOnCreate);
        click(w.btnNext);
        // The window answers while the run waits: events are handled, and only Cancel can be pressed.
        QElapsedTimer waited;
        waited.start();
        while (!held && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(held);
        EXPECT_TRUE(w.runUnderWay());
        EXPECT_TRUE(isIn({3, false, false, "Finish", true}));
        EXPECT_EQ(w.panstat->caption(), QString("Reading files.. 0 of %1 forms").arg(count));
        way.stop(w);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.btnCancel->isEnabled());
        letGo = true;
        waitForRun();
        setReplaceStepHook(nullptr);

        // The pairs under way were finished, each whole, and no other was started: the forms written are the
        // first ones of the list, and they are named.
        std::size_t written = 0;
        while (written < count && formTextOf(paths[written]) != mainForm)
            ++written;
        EXPECT_GE(written, 1u);
        EXPECT_LT(written, count);
        std::string names;
        std::string warnings;
        for (std::size_t k = 0; k < count; ++k) {
            const std::string unit = siblingPath(paths[k], "pas");
            EXPECT_EQ(formTextOf(paths[k]), k < written ? swapped(mainForm) : std::string(mainForm)) << k;
            EXPECT_EQ(readBytes(unit), k < written ? swapped(mainUnit) : std::string(mainUnit)) << k;
            EXPECT_EQ(std::filesystem::exists(formBackupPath(paths[k])), k < written) << k;
            if (k < written) {
                names += "\n" + formBackupPath(paths[k]) + "\n" + siblingPath(paths[k], "pbk") + "\n" + paths[k]
                         + "\n" + unit;
                warnings += unknownUnits({"F" + std::to_string(100 + k)});
            }
        }
        // Below the files, what the pairs swapped left to be done by hand.
        EXPECT_EQ(dialogs.shown(), Shown{"information: Interrupted. " + std::to_string(written) + " of "
                                         + std::to_string(count) + " forms were written." + names + warnings});
        // The window stays on page 4, with Finish, Back and Cancel, and says how the run ended.
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(isIn({3, true, true, "Finish", true}));
        EXPECT_FALSE(w.panDone->isVisible());
        EXPECT_EQ(w.panstat->caption(), "Interrupted");
        window.reset();
    }
}

TEST_F(Wizard, EnterGoesForwardOnEveryPageWhereNextIsEnabled)
{
    addForm("main", mainForm, mainUnit);
    TfmMain& w = open();
    w.radBackup->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(isIn({1, true, false, "Next >", true}));

    w.listF->setFocus();
    key(Qt::Key_Return);
    EXPECT_TRUE(isIn({1, true, false, "Next >", true}));
    browseForms();
    clickRow(w.files, 0);
    click(w.btnaddF);
    w.listF->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(isIn({2, true, false, "Next >", true}));

    w.listC->setFocus();
    key(Qt::Key_Return);
    EXPECT_TRUE(isIn({2, true, false, "Next >", true}));
    click(w.btnKemraUpg);
    w.list->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(isIn(confirm));

    // Finish by Enter, with pairs that change nothing in the file.
    w.btnNext->setFocus();
    key(Qt::Key_Return);
    waitForRun();
    // Nothing is replaced, so no file is written.
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 0 times in 0 file(s)."});
    EXPECT_TRUE(isIn(completed));
    key(Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Wizard, EscClosesEveryPageBeforeFinishWithoutTouchingAFile)
{
    const std::string main = addForm("main", mainForm, mainUnit);
    const std::string formBytes = readBytes(main);
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1);
        TfmMain& w = open();
        if (page >= 1) {
            click(w.btnNext);
            browseForms();
            click(w.btnAddAllF);
        }
        if (page >= 2) {
            click(w.btnNext);
            makePairs();
        }
        if (page >= 3)
            click(w.btnNext);
        ASSERT_EQ(w.NB->pageIndex(), page);
        w.btnNext->setFocus();
        key(Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(readBytes(main), formBytes);
        EXPECT_EQ(readBytes(dir.file("forms/main.pas")), mainUnit);
        EXPECT_TRUE(dialogs.shown().empty());
    }
}

TEST_F(Wizard, ARunOfMoreFormsThanSixteenBitsCountIsToldAsDone)
{
    // 16,400 forms are 32,800 files, past the 16-bit range. The forms are links to one form (and their units
    // to one unit), so that the run swaps that pair once and skips the rest as the same file.
    constexpr int count = 16400;
    const std::string form = addForm("real", mainForm, mainUnit);
    for (int i = 0; i < count; ++i) {
        const std::string base = forms() + "/f" + std::to_string(100000 + i);
        std::filesystem::create_symlink("real.DFM", base + ".DFM");
        std::filesystem::create_symlink("real.pas", base + ".pas");
    }
    TfmMain& w = open();
    click(w.btnNext);
    browseForms();
    click(w.btnAddAllF);
    ASSERT_EQ(w.listF->count(), count + 1);
    click(w.btnNext);
    makePairs();
    click(w.btnNext);
    finish();
    // The message counts the files written: the one pair; its 16,400 other names were skipped as the same files.
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 6 times in 2 file(s)." + unknownUnits({"f100000"})});
    EXPECT_TRUE(isIn(completed));
    EXPECT_TRUE(w.panDone->isVisible());
    EXPECT_EQ(formTextOf(form), swapped(mainForm));
}

TEST_F(Wizard, TheShippedExamplesSwapWithTheShippedCatalogue)
{
    const std::filesystem::path source = QUILLBOX_SOURCE_DIR;
    shipClassUnits();
    std::vector<std::string> forms;
    for (const char* name : {"Login", "Orders"}) {
        const std::string unit = readBytes((source / "examples" / (std::string(name) + ".pas")).string());
        forms.push_back(addForm(name, readBytes((source / "examples" / (std::string(name) + ".dfm.txt")).string()),
                                unit.c_str()));
    }
    TfmMain& w = open(readBytes((source / "app" / "tarnwick.cmp").string()));
    click(w.btnNext);
    browseForms();
    click(w.btnAddAllF);
    ASSERT_EQ(w.listF->count(), 2);
    click(w.btnNext);
    makePair("TButton", "TBitBtn");
    click(w.btnNext);
    finish();
    // Two buttons on each form, each declared in its unit.
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 8 times in 4 file(s)."});
    for (const auto& form : forms) {
        const std::string text = formTextOf(form);
        EXPECT_EQ(text.find("TButton"), std::string::npos) << form;
        EXPECT_NE(text.find(": TBitBtn"), std::string::npos) << form;
    }
}

TEST(CompletionMessage, CountsTheFilesWrittenPastSixteenBits)
{
    EXPECT_EQ(completionMessage(12, 4), "Swapped 12 times in 4 file(s).");
    EXPECT_EQ(completionMessage(0, 0), "Swapped 0 times in 0 file(s).");
    EXPECT_EQ(completionMessage(-3, 2), "Swapped -3 times in 2 file(s).");
    // Past the 16-bit range the count goes on: a run that wrote 32,800 files is told as done.
    EXPECT_EQ(completionMessage(5, 32800), "Swapped 5 times in 32800 file(s).");
    EXPECT_EQ(completionMessage(5, std::int64_t{1} << 41), "Swapped 5 times in 2199023255552 file(s).");
}

TEST_F(Wizard, TheRunAddsUnitsToUsesClausesFromTheTableBesideTheProgram)
{
    shipClassUnits();
    const std::string unit = "unit Main;\r\n\r\ninterface\r\n\r\nuses\r\n  Forms, StdCtrls;\r\n\r\ntype\r\n"
                             "  TfmMain = class(TForm)\r\n    Button1: TButton;\r\n  end;\r\n\r\nimplementation\r\n\r\nend.\r\n";
    addForm("main", "object fmMain: TfmMain\r\n  object Button1: TButton\r\n  end\r\nend\r\n", unit.c_str());
    TfmMain& w = open();
    click(w.btnNext);
    browseForms();
    click(w.btnAddAllF);
    click(w.btnNext);
    clickText(w.listC, "TButton");
    click(w.btnSRC);
    clickText(w.listC, "TBitBtn");
    click(w.btnDST);
    click(w.btnNext);
    finish();
    // The completion message counts the lines of the pass, as before.
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 2 times in 2 file(s)."});
    EXPECT_EQ(readBytes(dir.file("forms/main.pas")),
              "unit Main;\r\n\r\ninterface\r\n\r\nuses\r\n  Forms, StdCtrls, Buttons;\r\n\r\ntype\r\n"
              "  TfmMain = class(TForm)\r\n    Button1: TBitBtn;\r\n  end;\r\n\r\nimplementation\r\n\r\nend.\r\n");
}

} // namespace
} // namespace quillbox
