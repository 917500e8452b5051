// Form pairs swapped at once (SwapOptions::jobs): the same files written, the same reports in the same order
// and the same total as one pair after another; no file rewritten twice across threads; after a failure no
// pair started, and every file written told.

#include "ChildProcess.h"
#include "DurabilityLog.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "files/SystemCalls.h"
#include "swap/OnThreads.h"
#include "swap/SwapFiles.h"
#include "units/UnitPath.h"
#include "FormBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

std::string formText(int k, std::string_view className)
{
    return "object fmMain" + std::to_string(k) + ": TfmMain\r\n"
           "  object Button1: " + std::string(className) + "\r\n"
           "  end\r\n"
           "  object Label1: TLabel\r\n"
           "  end\r\n"
           "end\r\n";
}

std::string unitText(int k)
{
    std::string text = "unit Main" + std::to_string(k) + ";\r\n";
    for (int line = 0; line < k % 4 + 1; ++line)
        text += "  B" + std::to_string(line) + ": TButton; L: TLabel;\r\n";
    return text;
}

// Everything a run tells, with the project's folder taken out of the paths so that two copies compare; with
// diffs, each part of a diff as it is told.
class RunLog : public SwapProgress, public SwapObserver {
public:
    explicit RunLog(std::string folder, bool diffs = false) : folder_(std::move(folder)), diffs_(diffs) {}
    std::vector<std::string> told;
    std::vector<std::string> written;

    void ShowFile(const std::string& formPath) override { told.push_back("File: " + local(formPath)); }
    void ShowStatus(const std::string& status) override { told.push_back("Status: " + status); }
    void ShowTotal(std::int64_t changedLines) override { told.push_back("Total: " + std::to_string(changedLines)); }
    void ShowSkipped(const std::string& formPath, const std::string& sameAs) override
    {
        told.push_back("Skipped: " + local(formPath) + " = " + local(sameAs));
    }
    void fileSwapped(const SwapFileResult& result) override
    {
        const UnitFileResult& unit = result.units.at(0);
        told.push_back("Swapped: " + local(result.formPath) + " " + local(unit.path) + " "
                       + std::to_string(result.formChangedLines) + "+" + std::to_string(result.unitChangedLines())
                       + (unit.sharedWithEarlierForm ? " shared" : "") + " " + local(result.formBackupPath)
                       + " " + local(unit.backupPath));
    }
    void fileWritten(const std::string& path) override { written.push_back(local(path)); }
    bool wantsDiff() const override { return diffs_; }
    void fileDiff(const std::string& diff) override
    {
        std::string local = diff;
        for (std::size_t at = 0; (at = local.find(folder_, at)) != std::string::npos;)
            local.erase(at, folder_.size());
        told.push_back("Diff: " + local);
    }

private:
    std::string local(const std::string& path) const
    {
        return path.starts_with(folder_) ? path.substr(folder_.size()) : path;
    }
    std::string folder_;
    bool diffs_;
};

// Every regular file below dir with its bytes, links as their target.
std::map<std::string, std::string> contents(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = readBytes(entry.path().string());
    }
    return files;
}

// Forms of several sizes in two folders; a unit shared by two forms (found through letter case), a form
// listed again under another name and through a link.
struct Project {
    TempDir dir;
    std::vector<std::string> forms;

    explicit Project(int count = 24)
    {
        fs::create_directory(dir.path() / "sub");
        for (int k = 0; k < count; ++k) {
            const std::string base = dir.file((k % 3 ? "F" : "sub/G") + std::to_string(k));
            forms.push_back(writeFormPair(base, formText(k, k % 2 ? "TButton" : "TPanel"), unitText(k)));
        }
        writeBytes(dir.file("sub/Shared.DFM"), textToForm(formText(100, "TButton")));
        writeBytes(dir.file("sub/shared.dfm"), textToForm(formText(101, "TButton")));
        writeBytes(dir.file("sub/Shared.pas"), unitText(3));
        fs::create_symlink("F4.DFM", dir.path() / "Link.DFM");
        forms.insert(forms.begin() + 3, dir.file("sub/Shared.DFM"));
        forms.insert(forms.begin() + 11, dir.file("sub/shared.dfm"));
        forms.insert(forms.begin() + 13, (dir.path() / "." / "F4.DFM").string());
        forms.push_back(dir.file("Link.DFM"));
    }
    std::string folder() const { return dir.path().string(); }
};

std::int64_t swapProject(const Project& project, RunLog& log, unsigned jobs, bool backups, bool together = false)
{
    SwapOptions options;
    options.observer = &log;
    options.jobs = jobs;
    options.flushPairsTogether = together;
    options.checkFirst = true;
    options.makeBackups = backups;
    return SwapFiles(project.forms, {"TButton", "TLabel"}, {"TBitBtn", "TStaticText"}, log, options);
}

} // namespace

TEST(SwapJobs, PairsAtOnceWriteAndTellWhatOneAfterAnotherDoesAndRewriteEachFileOnce)
{
    QUILLBOX_SKIP_ON_WINDOWS("symbolic links");
    for (const bool diffs : {false, true}) {
    for (const bool backups : {false, true}) {
        Project single;
        RunLog singleLog(single.folder(), diffs);
        const std::int64_t singleTotal = swapProject(single, singleLog, 1, backups);
        // The shared unit and the repeated form are taken once: a second pass would turn TBitBtn into
        // TBitBtn again, but TStaticText into TStaticText as well; a backup would keep swapped text.
        EXPECT_EQ(readBytes(single.dir.file("sub/Shared.pas")).find("TButton"), std::string::npos);
        if (backups) {
            EXPECT_EQ(readBytes(single.dir.file("sub/Shared.pbk")), unitText(3));
            EXPECT_FALSE(fs::exists(single.dir.file("sub/shared.pbk")));
        }
        // The last round: one job, the new files of several pairs flushed together.
        for (int round = 0; round < 5; ++round) {
            Project parallel;
            RunLog parallelLog(parallel.folder(), diffs);
            const bool together = round == 4;
            const unsigned jobs = together ? 1 : 2 + 3 * static_cast<unsigned>(round % 2);
            SCOPED_TRACE("jobs " + std::to_string(jobs) + (together ? ", flushed together" : "")
                         + (backups ? ", backups" : "") + (diffs ? ", diffs" : ""));
            EXPECT_EQ(swapProject(parallel, parallelLog, jobs, backups, together), singleTotal);
            EXPECT_EQ(parallelLog.told, singleLog.told);
            EXPECT_EQ(parallelLog.written, singleLog.written);
            EXPECT_EQ(contents(parallel.dir.path()), contents(single.dir.path()));
        }
    }
    }
}

namespace {

// The failure of the test below: the first pair (F0) fails as it creates its form while the second (F1) is
// under way; F1 goes on only once F0 has failed, well after that.
std::string failingForm;
std::string goingOnForm;
std::atomic<bool> goingOnStarted{false};
std::atomic<bool> failed{false};

void failWhileAnotherIsUnderWay(ReplaceStep step, const std::string& path)
{
    if (step != ReplaceStep::Create)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (path == goingOnForm) {
        goingOnStarted = true;
        while (!failed && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Time for the failed pair's thread to stop the run before this pair ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else if (path == failingForm) {
        while (!goingOnStarted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        failed = true;
        fail(msg::cannotCreateFile, path);
    }
}

} // namespace

TEST(SwapJobs, AfterAFailureNoPairIsStartedThoseUnderWayFinishAndEveryFileWrittenIsTold)
{
    for (const bool diffs : {false, true}) {
    SCOPED_TRACE(diffs ? "diffs" : "no diffs");
    TempDir dir;
    std::vector<std::string> forms;
    for (int k = 0; k < 12; ++k)
        forms.push_back(writeFormPair(dir.file("F" + std::to_string(k)), formText(k, "TButton"), unitText(k)));
    const auto before = contents(dir.path());
    failingForm = forms[0];
    goingOnForm = forms[1];
    goingOnStarted = false;
    failed = false;
    setReplaceStepHook(failWhileAnotherIsUnderWay);
    RunLog log(dir.path().string(), diffs);
    SwapOptions options;
    options.observer = &log;
    options.jobs = 2;
    const std::string message = messageOf([&] { SwapFiles(forms, {"TButton"}, {"TBitBtn"}, log, options); });
    setReplaceStepHook(nullptr);
    EXPECT_EQ(message, "Cannot create file " + forms[0]);
    // The pair under way was finished; the failed one and every later one are as they were.
    const auto after = contents(dir.path());
    EXPECT_EQ(after.at("F0.DFM"), before.at("F0.DFM"));
    EXPECT_EQ(after.at("F0.pas"), before.at("F0.pas"));
    EXPECT_NE(after.at("F1.DFM"), before.at("F1.DFM"));
    EXPECT_EQ(after.at("F1.pas"), ReplaceAll("TButton", "TBitBtn", unitText(1), false));
    for (int k = 2; k < 12; ++k) {
        for (const auto* ext : {".DFM", ".pas"}) {
            const std::string name = "F" + std::to_string(k) + ext;
            EXPECT_EQ(after.at(name), before.at(name)) << name;
        }
    }
    EXPECT_EQ(after.size(), before.size()) << "no temporary left";
    EXPECT_EQ(log.written, (std::vector<std::string>{"/F1.DFM", "/F1.pas"}));
    // The finished pair is told whole, its diff too; the failed one last, up to its failure, as one after
    // another tells it.
    std::vector<std::string> expected{"File: /F1.DFM", "Status: Reading files..", "Status: Parsing DFM..",
                                      "Total: 1", "Status: Parsing PAS..", "Total: 3", "Status: Saving Files..",
                                      "Swapped: /F1.DFM /F1.pas 1+2  ", "File: /F0.DFM", "Status: Reading files..",
                                      "Status: Parsing DFM..", "Total: 4", "Status: Parsing PAS..", "Total: 5",
                                      "Status: Saving Files.."};
    if (diffs) {
        ASSERT_GT(log.told.size(), 8u);
        EXPECT_TRUE(log.told[8].starts_with("Diff: --- /F1.DFM\t")) << log.told[8];
        expected.insert(expected.begin() + 8, log.told[8]);
    }
    EXPECT_EQ(log.told, expected);
    }
}

TEST(SwapJobs, AtOnceEveryFileIsFlushedBeforeItsRenameAndBackupsAndTheirFolderBeforeTheFilesTheyKeep)
{
    TempDir dir;
    fs::create_directory(dir.path() / "sub");
    std::vector<std::string> names;
    std::vector<std::string> forms;
    for (int k = 0; k < 10; ++k) {
        names.push_back((k % 2 ? "F" : "G") + std::to_string(k));
        forms.push_back(writeFormPair(dir.file((k % 2 ? "" : "sub/") + names.back()), formText(k, "TButton"),
                                      unitText(k)));
    }
    const std::string top = dir.path().filename().string();
    std::vector<std::string> events;
    {
        const DurabilityLog log;
        SilentProgress progress;
        SwapOptions options;
        options.jobs = 4;
        options.makeBackups = true;
        SwapFiles(forms, {"TButton"}, {"TBitBtn"}, progress, options);
        events = log.events();
    }
    SCOPED_TRACE(::testing::PrintToString(events));
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& base = names[k];
        for (const auto* ext : {".DFM", ".pas"}) {
            const auto renamed = indexOf(events, "rename " + base + ext);
            EXPECT_LT(renamed, events.size()) << base << ext;
            EXPECT_LT(indexOf(events, "flush " + base + ext), renamed) << base << ext;
        }
        // A backup is a second name of the old file, given ahead of the batch's flush, which makes it durable
        // (name and content) before the files it keeps are replaced.
        const auto formReplaced = indexOf(events, "rename " + base + ".DFM");
        for (const auto* ext : {".DBK", ".pbk"}) {
            const auto renamed = indexOf(events, "rename " + base + ext);
            EXPECT_LT(renamed, formReplaced) << base << ext;
            EXPECT_LT(indexOf(events, "flush " + base + ext, renamed), formReplaced) << base << ext;
        }
    }
    // Each folder is flushed once more after the last file renamed into it.
    for (const std::string& folder : {top, std::string("sub")}) {
        std::size_t lastRename = 0;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if ((k % 2 ? top : "sub") == folder)
                lastRename = std::max({lastRename, indexOf(events, "rename " + names[k] + ".DFM"),
                                       indexOf(events, "rename " + names[k] + ".pas")});
        }
        EXPECT_LT(indexOf(events, "flush dir " + folder, lastRename), events.size()) << folder;
    }
}

namespace {

std::string slowForm;

void slowDown(ReplaceStep step, const std::string& path)
{
    if (step == ReplaceStep::Create && path == slowForm)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

} // namespace

TEST(SwapJobs, ThreadsWaitingForASlowPairTakeNoSkippedForm)
{
    // The first pair is slow: the others run ahead as far as they may (a few pairs a thread, a batch's worth) and
    // wait; when it ends they all go on, and the form after the next one is a repeat that none of them may take
    // (repeats just past where a thread's 4, 8, 10 or 16 pairs ahead end).
    const unsigned jobs = 3;
    for (const bool diffs : {false, true}) {
    SCOPED_TRACE(diffs ? "diffs" : "no diffs");
    std::vector<std::string> told[2];
    std::map<std::string, std::string> after[2];
    for (const bool atOnce : {false, true}) {
        TempDir dir;
        std::vector<std::string> forms;
        for (int k = 0; k < 56; ++k)
            forms.push_back(writeFormPair(dir.file("F" + std::to_string(k)), formText(k, "TButton"), unitText(k)));
        for (const unsigned ahead : {16u, 10u, 8u, 4u})
            forms.insert(forms.begin() + ahead * jobs + 1, (dir.path() / "." / "F2.DFM").string());
        slowForm = forms[0];
        setReplaceStepHook(slowDown);
        RunLog log(dir.path().string(), diffs);
        SwapOptions options;
        options.observer = &log;
        options.jobs = atOnce ? jobs : 1;
        EXPECT_EQ(messageOf([&] { SwapFiles(forms, {"TButton"}, {"TBitBtn"}, log, options); }), "(no error)");
        setReplaceStepHook(nullptr);
        told[atOnce] = log.told;
        after[atOnce] = contents(dir.path());
    }
    EXPECT_EQ(told[true], told[false]);
    EXPECT_EQ(after[true], after[false]);
    }
}

#ifdef __linux__
// Under taskset or a container's CPU set the default follows the processors the process may run on, not the
// machine's: here a child allowed on one processor, then on two where the machine has them.
TEST(SwapJobs, TheDefaultFollowsTheProcessorsTheProcessMayRunOn)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<std::size_t> allowed;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all))
            allowed.push_back(cpu);
    }
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        if (allowed.size() < count)
            continue;
        const auto outcome = testsupport::runInChild([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t k = 0; k < count; ++k)
                CPU_SET(allowed[k], &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                return std::string("sched_setaffinity failed");
            return std::to_string(files::systemCalls().processorsAvailable()) + " " + std::to_string(defaultSwapJobs());
        });
        EXPECT_EQ(outcome.output, std::to_string(count) + " " + std::to_string(count));
    }
}

// The files a run holds open (each batch's new files until they are placed, the old files waiting to be let go)
// stay within what the process may hold: a run under a low limit of open files swaps every pair, as under the
// usual one, at any number of jobs, with backups or without.
TEST(SwapJobs, ARunUnderALowLimitOfOpenFilesSwapsEveryPair)
{
    for (const unsigned jobs : {1u, 4u, 8u}) {
        for (const bool backups : {false, true}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + (backups ? ", backups" : ""));
            TempDir dir;
            std::vector<std::string> forms;
            for (int k = 0; k < 200; ++k)
                forms.push_back(writeFormPair(dir.file("F" + std::to_string(k)), formText(k, "TButton"), unitText(k)));
            const auto outcome = testsupport::runInChild([&] {
                std::size_t open = 0;
                for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
                    ++open;
                // Some dozens beyond what the process holds already: far fewer than two batches of every job.
                const rlim_t most = open + 64;
                const rlimit limit{most, most};
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    return std::string("setrlimit failed");
                SwapOptions options = wholeRunOptions();
                options.jobs = jobs;
                options.makeBackups = backups;
                RunLog log(dir.path().string());
                return messageOf([&] { SwapFiles(forms, {"TButton"}, {"TBitBtn"}, log, options); });
            });
            EXPECT_EQ(outcome.exitStatus, 0);
            EXPECT_EQ(outcome.output, "(no error)");
            for (const auto& form : forms) {
                EXPECT_NE(formTextOf(form).find("TBitBtn"), std::string::npos) << form;
                EXPECT_NE(readBytes(siblingPath(form, "pas")).find("TBitBtn"), std::string::npos) << form;
            }
        }
    }
}
#endif

#ifdef __linux__
namespace {

std::size_t threadsOfProcess()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Counts the process's threads whenever a pair is told.
class ThreadCount : public RunLog {
public:
    using RunLog::RunLog;
    std::size_t most = 0;
    void fileSwapped(const SwapFileResult& result) override
    {
        RunLog::fileSwapped(result);
        most = std::max(most, threadsOfProcess());
    }
};

} // namespace

// A run given the threads to swap on starts none of its own, and writes and tells what a run that starts its
// own does.
TEST(SwapJobs, ARunGivenItsThreadsStartsNoneAndTellsWhatARunStartingItsOwnTells)
{
    const Project project;
    ThreadCount own(project.folder());
    SwapOptions options;
    options.jobs = 4;
    options.checkFirst = true;
    options.dryRun = true;
    options.observer = &own;
    const Lines src = {"TButton", "TLabel"};
    const Lines dst = {"TBitBtn", "TStaticText"};
    const std::size_t base = threadsOfProcess();
    const std::int64_t changed = SwapFiles(project.forms, src, dst, own, options);
    options.workers = std::make_shared<Workers>(3);
    ASSERT_EQ(options.workers->threads(), 3u);
    const std::size_t before = threadsOfProcess();
    ThreadCount given(project.folder());
    options.observer = &given;
    EXPECT_EQ(SwapFiles(project.forms, src, dst, given, options), changed);
    EXPECT_EQ(given.told, own.told);
    EXPECT_EQ(given.most, before);
    EXPECT_EQ(own.most, base + 3);  // the run's own three threads beside the caller's were counted
}
#endif

namespace {

// The failures of the test below: the fourth pair (F3) fails at once, the second (F1) only once F3 has failed.
std::string laterFailing;
std::string earlierFailing;
std::atomic<bool> laterFailed{false};

void failLaterPairFirst(ReplaceStep step, const std::string& path)
{
    if (step != ReplaceStep::Create)
        return;
    if (path == laterFailing) {
        laterFailed = true;
        fail(msg::cannotCreateFile, path);
    }
    if (path == earlierFailing) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!laterFailed && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fail(msg::cannotCreateFile, path);
    }
}

} // namespace

// Of two pairs that fail at once, the run reports the one earlier in the list, as one after another would,
// whichever failed first in time.
TEST(SwapJobs, OfTwoFailuresTheOneEarlierInTheListIsReported)
{
    for (const bool diffs : {false, true}) {
    SCOPED_TRACE(diffs ? "diffs" : "no diffs");
    TempDir dir;
    std::vector<std::string> forms;
    for (int k = 0; k < 4; ++k)
        forms.push_back(writeFormPair(dir.file("F" + std::to_string(k)), formText(k, "TButton"), unitText(k)));
    earlierFailing = forms[1];
    laterFailing = forms[3];
    laterFailed = false;
    setReplaceStepHook(failLaterPairFirst);
    RunLog log(dir.path().string(), diffs);
    SwapOptions options;
    if (diffs)
        options.observer = &log;
    options.jobs = 4;
    const std::string message = messageOf([&] { SwapFiles(forms, {"TButton"}, {"TBitBtn"}, log, options); });
    setReplaceStepHook(nullptr);
    EXPECT_TRUE(laterFailed);
    EXPECT_EQ(message, "Cannot create file " + forms[1]);
    // Every pair is told, the other failed one up to its failure, and the one reported comes last.
    const auto told = [&](const std::string& line) {
        return std::find(log.told.begin(), log.told.end(), line) != log.told.end();
    };
    for (const auto* form : {"/F0.DFM", "/F2.DFM", "/F3.DFM"})
        EXPECT_TRUE(told(std::string("File: ") + form)) << form;
    const auto lastFile = std::find_if(log.told.rbegin(), log.told.rend(),
                                       [](const std::string& line) { return line.rfind("File: ", 0) == 0; });
    ASSERT_NE(lastFile, log.told.rend());
    EXPECT_EQ(*lastFile, "File: /F1.DFM");
    }
}

// The whole run is checked before anything is written, also with pairs at once: a first pair that cannot be
// written stops the run before any of the pairs after it is written.
TEST(SwapJobs, AFirstPairTheCheckRefusesStopsTheRunBeforeAnyPairIsWritten)
{
    if (permissionsIgnored())
        GTEST_SKIP() << "running as root";
    TempDir dir;
    std::vector<std::string> forms;
    for (int k = 0; k < 8; ++k)
        forms.push_back(writeFormPair(dir.file("F" + std::to_string(k)), formText(k, "TButton"), unitText(k)));
    makeReadOnly(forms[0]);
    const auto before = contents(dir.path());
    RunLog log(dir.path().string());
    SwapOptions options = wholeRunOptions();
    options.jobs = 4;
    EXPECT_EQ(messageOf([&] { SwapFiles(forms, {"TButton"}, {"TBitBtn"}, log, options); }),
              "Cannot open file " + forms[0]);
    EXPECT_EQ(contents(dir.path()), before);
}

// The check keeps the pairs it loads for a run of pairs at once, and reads any other (one after another here)
// without making its text or its lines: a pair that does not load is refused alike either way, before anything
// is written.
TEST(SwapJobs, TheCheckRefusesAPairItDoesNotKeepAsOneItKeeps)
{
    const std::string full(255, 'm');
    const std::string longSet = formWith(set({full, full, full, full, full, full, full, full, full, full, full, full,
                                              full, full, full, full}));
    const std::string binary = textToForm(formText(1, "TButton"));
    const struct {
        const char* name;
        std::string form;
        std::string unit;
    } cases[] = {
        {"binary form cut short", binary.substr(0, binary.size() - 9), unitText(1)},
        {"set too long for a line", longSet, unitText(1)},
        {"text form that does not read", "object A: TA\r\n  X = \r\nend\r\n", unitText(1)},
        {"unit with a NUL byte", binary, unitText(1) + std::string(1, '\0') + "x\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string messages[2];
        for (const unsigned jobs : {1u, 4u}) {
            TempDir dir;
            std::vector<std::string> forms;
            for (int k = 0; k < 4; ++k)
                forms.push_back(writeFormPair(dir.file("F" + std::to_string(k)), formText(k, "TButton"), unitText(k)));
            writeBytes(forms[2], c.form);
            writeBytes(dir.file("F2.pas"), c.unit);
            const auto before = contents(dir.path());
            RunLog log(dir.path().string());
            SwapOptions options;
            options.jobs = jobs;
            options.checkFirst = true;
            std::string& message = messages[jobs == 1 ? 0 : 1];
            message = messageOf([&] { SwapFiles(forms, {"TButton"}, {"TBitBtn"}, log, options); });
            EXPECT_EQ(contents(dir.path()), before);
            const std::string folder = dir.path().string();
            for (std::size_t at; (at = message.find(folder)) != std::string::npos;)
                message.replace(at, folder.size(), "DIR");
        }
        EXPECT_NE(messages[0], "(no error)");
        EXPECT_EQ(messages[0], messages[1]);
    }
}

namespace {

std::thread::id runningTest;

// Out of memory on every thread but the test's own as each sets itself up.
void outOfMemoryBesideTheTest()
{
    if (std::this_thread::get_id() != runningTest)
        throw std::bad_alloc();
}

} // namespace

// A thread that cannot set itself up for its share of the check or of the swap leaves that share to the others,
// as one the system would not start: the run swaps what one thread alone swaps, and of failing pairs the first
// in the list is reported, on threads given or started for the run.
TEST(SwapJobs, ThreadsThatCannotSetThemselvesUpLeaveTheirShareToTheCallersThread)
{
    runningTest = std::this_thread::get_id();
    for (const bool given : {false, true}) {
        for (const unsigned jobs : {2u, 4u, 8u}) {
            for (const int failing : {-1, 1}) {
                SCOPED_TRACE(std::to_string(jobs) + " jobs" + (given ? ", threads given" : "")
                             + (failing < 0 ? ", no pair failing" : ", the second pair failing"));
                TempDir dir;
                std::vector<std::string> forms;
                for (int k = 0; k < 5; ++k) {
                    const std::string base = dir.file("F" + std::to_string(k));
                    forms.push_back(writeFormPair(base, formText(k, "TButton"), unitText(k)));
                    if (k == failing)
                        writeBytes(forms.back(), "object A: TA\r\n  X = \r\nend\r\n");
                }
                RunLog log(dir.path().string());
                SwapOptions options;
                options.jobs = jobs;
                options.checkFirst = true;
                if (given)
                    options.workers = std::make_shared<Workers>(jobs - 1);
                shareSetUpHook = outOfMemoryBesideTheTest;
                std::string message;
                std::string path;
                std::int64_t changed = -1;
                try {
                    changed = SwapFiles(forms, {"TButton"}, {"TBitBtn"}, log, options);
                } catch (const Error& e) {
                    message = e.what();
                    path = e.path();
                } catch (const std::exception& e) {
                    message = e.what();
                }
                shareSetUpHook = nullptr;
                if (failing < 0) {
                    EXPECT_EQ(message, "");
                    EXPECT_EQ(changed, 16);  // a line in each form, one to four in each unit
                    EXPECT_EQ(readBytes(forms[4]), textToForm(formText(4, "TBitBtn")));
                } else {
                    EXPECT_EQ(message, "Identifier expected on line 4");
                    EXPECT_EQ(path, forms[1]);
                    EXPECT_EQ(readBytes(forms[0]), textToForm(formText(0, "TButton")));
                }
            }
        }
    }
}
