// A run asked to stop (SwapOptions::stopRequested): no pair starts after it, the pairs under way finish whole
// and are told, and the run ends with "Interrupted"; one after another and at once alike. A file changed before
// its batch is placed stops the run there.

#include "base/Error.h"
#include "files/FileIo.h"
#include "swap/SwapFiles.h"
#include "units/UnitPath.h"
#include "TestSupport.h"
#include "units/BackupNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace quillbox;
using namespace quillbox::testsupport;

namespace {

constexpr std::string_view form = "object fmMain: TfmMain\r\n"
                                  "  object Button1: TButton\r\n"
                                  "  end\r\n"
                                  "end\r\n";
constexpr std::string_view unit = "unit Main;\r\n  B: TButton;\r\n";

// Told files, and the run stopped once the form of stopAt is created (as it is written).
class StopLog : public SwapProgress, public SwapObserver {
public:
    std::vector<std::string> written;
    std::vector<std::string> swapped;
    void ShowFile(const std::string&) override {}
    void ShowStatus(const std::string&) override {}
    void ShowTotal(std::int64_t) override {}
    void fileSwapped(const SwapFileResult& result) override { swapped.push_back(result.formPath); }
    void fileWritten(const std::string& path) override { written.push_back(path); }
};

// Every file of dir with its bytes: what a run that wrote nothing leaves as it was.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = readBytes(entry.path().string());
    return files;
}

std::atomic<bool> stop{false};
std::string stopAt;

void stopOnCreate(ReplaceStep step, const std::string& path)
{
    if (step == ReplaceStep::Create && path == stopAt)
        stop = true;
}

struct Forms {
    TempDir dir;
    std::vector<std::string> forms;
    explicit Forms(int count = 20)
    {
        for (int k = 0; k < count; ++k)
            forms.push_back(writeFormPair(dir.file("F" + std::to_string(k)), form, unit));
    }
    bool swapped(std::size_t k) const { return formTextOf(forms[k]).find("TBitBtn") != std::string::npos; }
    bool unitSwapped(std::size_t k) const
    {
        return readBytes(siblingPath(forms[k], "pas")).find("TBitBtn") != std::string::npos;
    }
};

} // namespace

TEST(SwapStop, NoPairStartsAfterTheStopThoseUnderWayFinishWholeAndTheRunEndsInterrupted)
{
    for (const unsigned jobs : {1u, 4u}) {
        for (const bool backups : {false, true}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + (backups ? ", backups" : ""));
            // More pairs than the threads may start ahead of the first one not yet told (some dozens), so that
            // some are never started however slow the thread of the pair that stops the run.
            Forms project(160);
            StopLog log;
            stop = false;
            stopAt = project.forms[2];
            setReplaceStepHook(stopOnCreate);
            SwapOptions options = wholeRunOptions();
            options.jobs = jobs;
            options.makeBackups = backups;
            options.observer = &log;
            options.stopRequested = &stop;
            const std::string message
                = messageOf([&] { SwapFiles(project.forms, {"TButton"}, {"TBitBtn"}, log, options); });
            setReplaceStepHook(nullptr);
            EXPECT_EQ(message, "Interrupted");
            // The pairs swapped are the first ones in list order, each with its unit; one after another stops
            // right after the pair under way, at once after the few pairs the threads had started.
            std::size_t done = 0;
            while (done < project.forms.size() && project.swapped(done))
                ++done;
            EXPECT_GE(done, 3u);
            if (jobs == 1) {
                EXPECT_EQ(done, 3u);
            }
            EXPECT_LT(done, project.forms.size());
            std::vector<std::string> expectWritten;
            for (std::size_t k = 0; k < project.forms.size(); ++k) {
                EXPECT_EQ(project.unitSwapped(k), k < done) << k;
                EXPECT_EQ(project.swapped(k), k < done) << k;
                if (k < done) {
                    if (backups) {
                        expectWritten.push_back(formBackupPath(project.forms[k]));
                        expectWritten.push_back(siblingPath(project.forms[k], "pbk"));
                    }
                    expectWritten.push_back(project.forms[k]);
                    expectWritten.push_back(siblingPath(project.forms[k], "pas"));
                }
            }
            // Every file written is told, pair by pair in list order.
            EXPECT_EQ(log.written, expectWritten);
            EXPECT_EQ(log.swapped.size(), done);
        }
    }
}

TEST(SwapStop, AStopBeforeTheRunOrDuringItsCheckWritesNothing)
{
    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        Forms project;
        const auto before = snapshot(project.dir.path());
        StopLog log;
        std::atomic<bool> stopped{true};
        SwapOptions options = wholeRunOptions();
        options.jobs = jobs;
        options.makeBackups = true;
        options.observer = &log;
        options.stopRequested = &stopped;
        EXPECT_EQ(messageOf([&] { SwapFiles(project.forms, {"TButton"}, {"TBitBtn"}, log, options); }),
                  "Interrupted");
        EXPECT_EQ(snapshot(project.dir.path()), before);
        EXPECT_TRUE(log.written.empty());
        // Without the check first, no pair starts either.
        options.checkFirst = false;
        EXPECT_EQ(messageOf([&] { SwapFiles(project.forms, {"TButton"}, {"TBitBtn"}, log, options); }),
                  "Interrupted");
        EXPECT_EQ(snapshot(project.dir.path()), before);
    }
}

TEST(SwapStop, AStopAfterTheLastPairStartedLeavesTheRunComplete)
{
    Forms project;
    StopLog log;
    stop = false;
    stopAt = project.forms.back();
    setReplaceStepHook(stopOnCreate);
    SwapOptions options = wholeRunOptions();
    options.jobs = 4;
    options.observer = &log;
    options.stopRequested = &stop;
    const std::string message = messageOf([&] { SwapFiles(project.forms, {"TButton"}, {"TBitBtn"}, log, options); });
    setReplaceStepHook(nullptr);
    EXPECT_EQ(message, "(no error)");
    EXPECT_EQ(log.swapped, project.forms);
}

std::string editAt;
std::string editedUnit;

// Another program writes editedUnit once the form editAt is created.
void editOnCreate(ReplaceStep step, const std::string& path)
{
    if (step == ReplaceStep::Create && path == editAt && !editedUnit.empty())
        writeBytes(std::exchange(editedUnit, {}), "another program's");
}

// A thread's batch is flushed while its next pairs are swapped, and checked unchanged as it is put in place: a
// unit changed meanwhile stops the run there, and nothing of the pairs after it is written, those swapped
// meanwhile included.
TEST(SwapStop, AFileChangedBeforeItsBatchIsPlacedStopsTheRunThereAndNoLaterPairIsWritten)
{
    Forms project(96);
    StopLog log;
    const std::string changed = siblingPath(project.forms[10], "pas");
    editAt = project.forms[40];
    editedUnit = changed;
    setReplaceStepHook(editOnCreate);
    SwapOptions options = wholeRunOptions();
    options.jobs = 1;
    options.observer = &log;
    const std::string message = messageOf([&] { SwapFiles(project.forms, {"TButton"}, {"TBitBtn"}, log, options); });
    setReplaceStepHook(nullptr);
    EXPECT_EQ(message, "File " + changed + " was changed during the swap");
    EXPECT_EQ(readBytes(changed), "another program's");
    std::vector<std::string> expectWritten;
    for (std::size_t k = 0; k < project.forms.size(); ++k) {
        EXPECT_EQ(project.swapped(k), k <= 10) << k;
        if (k != 10) {
            EXPECT_EQ(project.unitSwapped(k), k < 10) << k;
        }
        if (k <= 10)
            expectWritten.push_back(project.forms[k]);
        if (k < 10)
            expectWritten.push_back(siblingPath(project.forms[k], "pas"));
    }
    EXPECT_EQ(log.written, expectWritten);
    for (const auto& entry : std::filesystem::directory_iterator(project.dir.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".quillbox-", 0), 0u) << entry.path();
}
