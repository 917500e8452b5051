// The wizard end to end on the real window: navigation through the four pages, Finish over real files on
// disk, a run that fails part way and is run again, the dialog keys, and the completion message.

#include "WizardWindow.h"

#include <gtest/gtest.h>

#include <QEvent>

#include <filesystem>
#include <functional>
#include <map>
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

// The captions each panel shows while it is painted, consecutive repeats left out.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(std::initializer_list<Panel*> panels)
    {
        for (Panel* panel : panels)
            panel->installEventFilter(this);
    }
    std::vector<std::string> of(const Panel* panel) const
    {
        const auto it = painted_.find(panel);
        return it == painted_.end() ? std::vector<std::string>{} : it->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto* panel = static_cast<const Panel*>(watched);
            auto& captions = painted_[panel];
            const std::string caption = fromQ(panel->caption());
            if (captions.empty() || captions.back() != caption)
                captions.push_back(caption);
        }
        return false;
    }

private:
    std::map<const Panel*, std::vector<std::string>> painted_;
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
        TfmMain& w = *window;
        for (const auto& [source, destination] : {std::pair{"TButton", "TBitBtn"}, {"TLabel", "TStaticText"}}) {
            clickText(w.listC, source);
            click(w.btnSRC);
            clickText(w.listC, destination);
            click(w.btnDST);
        }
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

    PaintRecorder painted{w.panfile, w.panstat, w.panChg};
    click(w.btnNext);
    // Each caption was painted while the run went on, not only the last one after it.
    const std::vector<std::string> steps = {"Reading files..", "Parsing DFM..", "Parsing PAS..", "Backing Up..",
                                            "Saving Files.."};
    std::vector<std::string> bothFiles = steps;
    bothFiles.insert(bothFiles.end(), steps.begin(), steps.end());
    EXPECT_EQ(painted.of(w.panstat), bothFiles);
    EXPECT_EQ(painted.of(w.panfile), (std::vector<std::string>{main, other}));
    EXPECT_EQ(painted.of(w.panChg), (std::vector<std::string>{"3", "6", "8", "12"}));

    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 12 times in 4 file(s)."});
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
    click(window->btnNext);
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 6 times in 2 file(s)."});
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

TEST_F(Wizard, ARunThatFailsPartWayStaysOnFinishAndRunsAgainFromTheFirstFile)
{
    if (testsupport::permissionsIgnored())
        GTEST_SKIP() << "permissions do not hold for this user";
    const std::string main = addForm("main", mainForm, mainUnit);
    const std::string other = addForm("other", otherForm, otherUnit);
    const std::string otherPas = dir.file("forms/other.pas");
    TfmMain& w = open();
    comeToFinish(false);
    testsupport::makeReadOnly(otherPas);

    click(w.btnNext);
    EXPECT_EQ(dialogs.shown(), Shown{"failure: Cannot create file " + otherPas + "."});
    EXPECT_TRUE(isIn(confirm));
    EXPECT_FALSE(w.panDone->isVisible());
    EXPECT_EQ(fromQ(w.panfile->caption()), other);
    // Every file of a pair is checked writable before either is written: the run stops while reading.
    EXPECT_EQ(w.panstat->caption(), "Reading files..");
    EXPECT_EQ(w.panChg->caption(), "6");
    // What the run rewrote stays rewritten; the pair it could not write is as it was.
    EXPECT_EQ(readBytes(dir.file("forms/main.pas")), swapped(mainUnit));
    EXPECT_EQ(formTextOf(other), otherForm);
    EXPECT_EQ(readBytes(otherPas), otherUnit);

    std::filesystem::permissions(otherPas, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    dialogs.clear();
    PaintRecorder painted{w.panfile};
    click(w.btnNext);
    EXPECT_EQ(painted.of(w.panfile), (std::vector<std::string>{main, other}));
    // The pair written by the first Finish has nothing left to change: it is not written again.
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 6 times in 2 file(s)."});
    EXPECT_TRUE(isIn(completed));
    EXPECT_TRUE(w.panDone->isVisible());
    EXPECT_EQ(readBytes(otherPas), swapped(otherUnit));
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

    // Finish by Enter, with pairs that change nothing in the file: no file is written.
    w.btnNext->setFocus();
    key(Qt::Key_Return);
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
    click(w.btnNext);
    // The message counts the files written: the one pair; its 16,400 other names were skipped as the same files.
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 6 times in 2 file(s)."});
    EXPECT_TRUE(isIn(completed));
    EXPECT_TRUE(w.panDone->isVisible());
    EXPECT_EQ(formTextOf(form), swapped(mainForm));
}

TEST_F(Wizard, TheShippedExamplesSwapWithTheShippedCatalogue)
{
    const std::filesystem::path source = QUILLBOX_SOURCE_DIR;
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
    clickText(w.listC, "TButton");
    click(w.btnSRC);
    clickText(w.listC, "TBitBtn");
    click(w.btnDST);
    click(w.btnNext);
    click(w.btnNext);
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

} // namespace
} // namespace quillbox
