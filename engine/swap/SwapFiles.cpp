#include "swap/SwapFiles.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "form/FormStream.h"
#include "replace/LinePass.h"
#include "swap/FormFileIo.h"
#include "units/UnitFile.h"
#include "units/UnitPath.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace quillbox {

namespace {

// ChangedLines stops at the largest int rather than wrapping round.
void addChanges(int& changedLines, std::size_t changed)
{
    const auto room = static_cast<std::size_t>(std::numeric_limits<int>::max() - changedLines);
    changedLines += static_cast<int>(changed < room ? changed : room);
}

// The files of one form file's pair.
struct PairPaths {
    std::string form;
    std::string unit;
    std::string formBackup;
    std::string unitBackup;
};

PairPaths pairPathsOf(const std::string& formPath)
{
    // A unit that differs from the derived name only in letter case is the one rewritten; a missing unit is
    // reported under the name it should have.
    return {formPath, findUnitFile(formPath).value_or(siblingPath(formPath, "pas")), siblingPath(formPath, "dbk"),
            siblingPath(formPath, "pbk")};
}

// The files a run has swapped, by identity, so that a file under a second name (./F.dfm, a link, a unit found
// through letter case) is not swapped a second time: the pairs would be applied twice, and its backup would
// keep the swapped text instead of the original.
class SwappedFiles {
public:
    // The path under which the form was swapped before, if it was.
    // A form that is the unit of an earlier pair (a hard link, a form listed under its unit's name) counts as
    // swapped too: no file is rewritten by two pairs.
    std::optional<std::string> formSwappedAs(const std::optional<FileStamp>& stamp) const
    {
        if (!stamp)
            return std::nullopt;
        for (const auto* files : {&forms_, &units_}) {
            if (const auto found = files->find(key(*stamp)); found != files->end())
                return found->second;
        }
        return std::nullopt;
    }
    bool unitSwapped(const std::optional<FileStamp>& stamp) const
    {
        return stamp && (units_.count(key(*stamp)) || forms_.count(key(*stamp)));
    }
    void addForm(const FileStamp& stamp, const std::string& path) { forms_.emplace(key(stamp), path); }
    void addUnit(const FileStamp& stamp, const std::string& path) { units_.emplace(key(stamp), path); }
    // The new file that replaced a form or unit. The system may give it the number of a file replaced
    // earlier in the run (which is gone, or the number would not be free): it is this file's now.
    void addNewForm(const FileStamp& stamp, const std::string& path)
    {
        units_.erase(key(stamp));
        forms_.insert_or_assign(key(stamp), path);
    }
    void addNewUnit(const FileStamp& stamp, const std::string& path)
    {
        forms_.erase(key(stamp));
        units_.insert_or_assign(key(stamp), path);
    }

private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    static Key key(const FileStamp& stamp) { return {stamp.device, stamp.inode}; }
    std::map<Key, std::string> forms_;
    std::map<Key, std::string> units_;
};

// Loads the file at path with load and gives the stamp it had: the same before and after the load, or the file
// changed while it was read.
template <typename Load>
FileStamp loadStamped(const std::string& path, Load&& load)
{
    const auto before = fileStamp(path);
    load();
    const auto after = fileStamp(path);
    if (!before || !after || !after->unchangedFrom(*before))
        fail(msg::fileChangedDuringSwap, path);
    return *after;
}

// Everything a pair will write, checked the way it will be written before anything of the pair is: a pair is
// never left half swapped because its unit (or a backup) turns out not to be writable after its form was
// replaced. In the order of the writes, so that the message names the file that would have failed first.
void checkPairWritable(const PairPaths& paths, const FileStamp& formStamp, const std::optional<FileStamp>& unitStamp,
                       bool makeBackups)
{
    if (makeBackups) {
        const WritingBackupOf formBackup(paths.form);
        checkReplaceable(paths.formBackup);
        if (unitStamp) {
            const WritingBackupOf unitBackup(paths.unit);
            checkReplaceable(paths.unitBackup);
        }
    }
    checkUnchanged(paths.form, formStamp);
    checkReplaceable(paths.form);
    if (unitStamp) {
        checkUnchanged(paths.unit, *unitStamp);
        checkReplaceable(paths.unit);
    }
}

// The text a diff shows of a form: a text form file's bytes, a binary form's text form.
std::string shownText(const FormFile& form)
{
    return form.text ? form.lines.textWithReplacedLines() : joinLinesCrLf(form.lines);
}

// One listed form as the run will take it, decided before any pair starts when pairs are swapped at once.
struct PlannedPair {
    std::string formPath;
    std::optional<std::string> sameAs;  // skipped: the same file as this earlier form (as listed)
    PairPaths paths;
    bool unitShared = false;            // the unit is an earlier pair's: neither backed up nor written
    std::optional<FileStamp> formSeen;  // the identities the pair must find when it loads its files
    std::optional<FileStamp> unitSeen;
};

// Which file each listed form and its unit are, in list order: a form met before under another name is
// skipped, a unit met before is left to the pair that met it first, as one pair after another decides it.
std::vector<PlannedPair> planPairs(const std::vector<std::string>& formFiles)
{
    std::vector<PlannedPair> plan;
    plan.reserve(formFiles.size());
    SwappedFiles seen;
    for (const auto& formPath : formFiles) {
        PlannedPair pair;
        pair.formPath = formPath;
        pair.formSeen = fileStamp(formPath);
        pair.sameAs = seen.formSwappedAs(pair.formSeen);
        if (!pair.sameAs) {
            pair.paths = pairPathsOf(formPath);
            if (pair.formSeen)
                seen.addForm(*pair.formSeen, formPath);
            pair.unitSeen = fileStamp(pair.paths.unit);
            pair.unitShared = seen.unitSwapped(pair.unitSeen);
            if (pair.unitSeen && !pair.unitShared)
                seen.addUnit(*pair.unitSeen, pair.paths.unit);
        }
        plan.push_back(std::move(pair));
    }
    return plan;
}

// A file a pair loads must be the one planned for it: had another program put a file under its name (or a
// link to one another pair takes), two pairs could rewrite one file.
void checkPlanned(const std::string& path, const std::optional<FileStamp>& planned, const FileStamp& loaded)
{
    if (!planned || !planned->sameFile(loaded))
        fail(msg::fileChangedDuringSwap, path);
}

// Runs work on jobs threads at once, the calling one among them, and waits until every one has ended; work
// takes its share itself. Threads that cannot be started leave their share to the others.
template <typename Work>
void onThreads(unsigned jobs, Work&& work)
{
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < jobs; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (auto& thread : threads)
        thread.join();
}

// What checking one pair needs to find: the form converts, the unit reads as text, and everything the pair
// will write could be written.
void checkPair(const PlannedPair& pair, bool makeBackups, bool planned)
{
    const PairPaths& paths = pair.paths;
    const FileStamp formStamp = loadStamped(paths.form, [&] { checkFormFileLoads(paths.form); });
    if (planned)
        checkPlanned(paths.form, pair.formSeen, formStamp);
    std::optional<FileStamp> unitStamp;
    if (!pair.unitShared) {
        unitStamp = loadStamped(paths.unit, [&] { checkUnitFileLoads(paths.unit); });
        if (planned)
            checkPlanned(paths.unit, pair.unitSeen, *unitStamp);
    }
    checkPairWritable(paths, formStamp, unitStamp, makeBackups);
}

// Every form and unit read, and everything every pair will write checked, before anything is written; the
// first problem in list order fails the run. Forms and units met a second time (under another name) are
// taken once, as the run takes them. With several jobs the pairs are checked at once.
void checkWholeRun(const std::vector<PlannedPair>& plan, bool makeBackups, unsigned jobs, bool planned)
{
    std::vector<std::exception_ptr> failures(plan.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstFailed{plan.size()};
    onThreads(jobs, [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < plan.size() && k < firstFailed.load();) {
            if (plan[k].sameAs)
                continue;
            try {
                withOutOfMemoryReported([&] { checkPair(plan[k], makeBackups, planned); });
            } catch (...) {
                failures[k] = std::current_exception();
                for (std::size_t seen = firstFailed.load(); k < seen && !firstFailed.compare_exchange_weak(seen, k);) {
                }
            }
        }
    });
    if (firstFailed < plan.size())
        std::rethrow_exception(failures[firstFailed]);
}

// Where a pair tells what it does: straight to the run's progress and observer, or kept until the pairs
// before it have been told.
class PairReports {
public:
    virtual ~PairReports() = default;
    virtual void showFile(const std::string& formPath) = 0;
    virtual void showStatus(const char* status) = 0;
    // changed lines more, then the run's total shown
    virtual void addChanges(std::size_t changed) = 0;
    virtual void written(const std::string& path) = 0;
    virtual void swapped(const SwapFileResult& result) = 0;
};

// What one pair needs of the run.
struct RunSettings {
    bool makeBackups = false;
    bool write = true;
    bool keepTexts = false;
    bool observed = false;
};

// The stamps a pair's files had when they were loaded (the unit's only when the pair swaps it).
struct LoadedStamps {
    FileStamp form;
    std::optional<FileStamp> unit;
};

// Swaps one form file and its unit (not a shared unit): load, backups, line passes, rewrite. planned: the
// files loaded must be those of the plan.
LoadedStamps swapPair(const PlannedPair& pair, bool planned, const RunSettings& run, LinePass& pass,
                      DeferredDirectorySync& durable, ReplaceOnlyUnchanged& unchanged, PairReports& reports)
{
    const std::string& formPath = pair.formPath;
    const PairPaths& paths = pair.paths;
    reports.showFile(formPath);
    reports.showStatus("Reading files..");
    FormFile form;
    const FileStamp formStamp = loadStamped(formPath, [&] { form = loadFormFile(formPath); });
    if (planned)
        checkPlanned(formPath, pair.formSeen, formStamp);
    LineBuffer unitLines;
    std::optional<FileStamp> unitStamp;
    if (!pair.unitShared) {
        unitStamp = loadStamped(paths.unit, [&] { unitLines = loadUnitLines(paths.unit); });
        if (planned)
            checkPlanned(paths.unit, pair.unitSeen, *unitStamp);
    }
    unchanged.expect(paths.form, formStamp);
    if (unitStamp)
        unchanged.expect(paths.unit, *unitStamp);
    checkPairWritable(paths, formStamp, unitStamp, run.makeBackups);
    SwapFileResult result;
    result.formPath = formPath;
    result.unitPath = paths.unit;
    result.textForm = form.text;
    result.unitSharedWithEarlierForm = !unitStamp;
    if (run.keepTexts) {
        result.formTextBefore = form.text ? form.bytesRead() : shownText(form);
        result.unitTextBefore = joinLinesCrLf(unitLines);
    }

    if (run.makeBackups) {
        reports.showStatus("Backing Up..");
        result.formBackupPath = paths.formBackup;
        if (unitStamp)
            result.unitBackupPath = paths.unitBackup;
        if (run.write) {
            {
                const WritingBackupOf backup(paths.form);
                saveFormBackup(paths.formBackup, form);
            }
            reports.written(paths.formBackup);
            if (unitStamp) {
                const WritingBackupOf backup(paths.unit);
                saveUnitFile(paths.unitBackup, unitLines);
                reports.written(paths.unitBackup);
            }
            // The backups are on the disk for good before the files they keep are replaced.
            durable.flush();
        } else if (!form.text) {
            checkFormFile(form);
        }
    }

    reports.showStatus("Parsing DFM..");
    result.formChangedLines = pass.run(form.lines);
    reports.addChanges(result.formChangedLines);
    reports.showStatus("Parsing PAS..");
    result.unitChangedLines = pass.run(unitLines);
    reports.addChanges(result.unitChangedLines);

    reports.showStatus("Saving Files..");
    if (run.write) {
        saveFormFile(paths.form, form);
        reports.written(paths.form);
        if (unitStamp) {
            saveUnitFile(paths.unit, unitLines);
            reports.written(paths.unit);
        }
    } else {
        // What the rewrite would refuse, the dry run refuses too.
        checkFormFile(form);
    }
    if (run.observed) {
        if (run.keepTexts) {
            result.formTextAfter = shownText(form);
            result.unitTextAfter = joinLinesCrLf(unitLines);
        }
        reports.swapped(result);
    }
    return {formStamp, unitStamp};
}

// Reports that go out as they are made: one pair after another.
class DirectReports : public PairReports {
public:
    DirectReports(SwapProgress& progress, SwapObserver* observer) : progress_(progress), observer_(observer) {}
    void showFile(const std::string& formPath) override { progress_.ShowFile(formPath); }
    void showStatus(const char* status) override { progress_.ShowStatus(status); }
    void addChanges(std::size_t changed) override
    {
        quillbox::addChanges(changedLines_, changed);
        progress_.ShowTotal(changedLines_);
    }
    void written(const std::string& path) override
    {
        if (observer_)
            observer_->fileWritten(path);
    }
    void swapped(const SwapFileResult& result) override { observer_->fileSwapped(result); }
    int changedLines() const { return changedLines_; }

private:
    SwapProgress& progress_;
    SwapObserver* observer_;
    int changedLines_ = 0;
};

int swapOneAfterAnother(const std::vector<std::string>& formFiles, const RunSettings& run, LinePass& pass,
                        SwapProgress& progress, SwapObserver* observer)
{
    // Each file is flushed before it replaces the old one; the directories are flushed once per step
    // rather than once per file.
    DeferredDirectorySync durable;
    ReplaceOnlyUnchanged unchanged;
    SwappedFiles swapped;
    DirectReports reports(progress, observer);
    for (const auto& formPath : formFiles) {
        PlannedPair pair;
        pair.formPath = formPath;
        if (const auto first = swapped.formSwappedAs(fileStamp(formPath))) {
            progress.ShowSkipped(formPath, *first);
            continue;
        }
        pair.paths = pairPathsOf(formPath);
        // A unit shared with a form swapped before was swapped with it: it is neither backed up nor written
        // again.
        pair.unitShared = swapped.unitSwapped(fileStamp(pair.paths.unit));
        const LoadedStamps loaded = swapPair(pair, false, run, pass, durable, unchanged, reports);
        swapped.addForm(loaded.form, formPath);
        if (loaded.unit)
            swapped.addUnit(*loaded.unit, pair.paths.unit);
        if (run.write) {
            // The files that replaced them are new files: they are known under their own identity from now on.
            if (const auto stamp = fileStamp(pair.paths.form))
                swapped.addNewForm(*stamp, formPath);
            if (const auto stamp = fileStamp(pair.paths.unit); stamp && loaded.unit)
                swapped.addNewUnit(*stamp, pair.paths.unit);
        }
    }
    durable.flush();
    return reports.changedLines();
}

// The reports of one pair, kept until the pairs before it have been told.
class KeptReports : public PairReports {
public:
    void showFile(const std::string& formPath) override { events_.push_back({Kind::File, formPath, 0}); }
    void showStatus(const char* status) override { events_.push_back({Kind::Status, status, 0}); }
    void addChanges(std::size_t changed) override { events_.push_back({Kind::Changes, {}, changed}); }
    void written(const std::string& path) override { events_.push_back({Kind::Written, path, 0}); }
    void swapped(const SwapFileResult& result) override
    {
        result_ = result;
        events_.push_back({Kind::Swapped, {}, 0});
    }
    void skipped(const std::string& formPath, const std::string& sameAs)
    {
        events_.push_back({Kind::Skipped, formPath, 0});
        events_.push_back({Kind::Skipped, sameAs, 0});
    }

    // Tells everything kept, in the order it was made, and lets it go.
    void tell(SwapProgress& progress, SwapObserver* observer, int& changedLines)
    {
        for (std::size_t k = 0; k < events_.size(); ++k) {
            const Event& event = events_[k];
            switch (event.kind) {
            case Kind::File: progress.ShowFile(event.text); break;
            case Kind::Status: progress.ShowStatus(event.text); break;
            case Kind::Changes:
                quillbox::addChanges(changedLines, event.count);
                progress.ShowTotal(changedLines);
                break;
            case Kind::Written:
                if (observer)
                    observer->fileWritten(event.text);
                break;
            case Kind::Swapped: observer->fileSwapped(result_); break;
            case Kind::Skipped:
                progress.ShowSkipped(event.text, events_[k + 1].text);
                ++k;
                break;
            }
        }
        events_ = {};
        result_ = {};
    }

private:
    enum class Kind { File, Status, Changes, Written, Swapped, Skipped };
    struct Event {
        Kind kind;
        std::string text;
        std::size_t count;
    };
    std::vector<Event> events_;
    SwapFileResult result_;
};

// Pairs swapped at once by jobs threads, told in list order.
class PairsAtOnce {
public:
    PairsAtOnce(const std::vector<PlannedPair>& plan, unsigned jobs, const RunSettings& run, const Lines& srcNames,
                const Lines& dstNames, Match match, SwapProgress& progress, SwapObserver* observer)
        : plan_(plan), jobs_(jobs), run_(run), srcNames_(srcNames), dstNames_(dstNames), match_(match),
          progress_(progress), observer_(observer), pairs_(plan.size())
    {
        for (std::size_t k = 0; k < plan.size(); ++k) {
            if (plan[k].sameAs) {
                pairs_[k].reports.skipped(plan[k].formPath, *plan[k].sameAs);
                pairs_[k].state = State::Done;
            }
        }
    }

    int run()
    {
        SharedDirectorySync directories;
        onThreads(jobs_, [&] { work(directories); });
        directories.flushAll();
        if (otherFailure_)
            std::rethrow_exception(otherFailure_);
        if (!firstFailed_)
            return changedLines_;
        // The pairs still untold finished after the failure or failed too; the one that ended the run comes last,
        // just before its message.
        // Skipped forms are told only up to the last pair started, as one pair after another reaches them.
        for (std::size_t k = told_; k < pairs_.size(); ++k) {
            if (k != *firstFailed_ && pairs_[k].state != State::Waiting && (!plan_[k].sameAs || k < next_))
                pairs_[k].reports.tell(progress_, observer_, changedLines_);
        }
        pairs_[*firstFailed_].reports.tell(progress_, observer_, changedLines_);
        std::rethrow_exception(pairs_[*firstFailed_].failure);
    }

private:
    enum class State { Waiting, Running, Done, Failed };
    struct Pair {
        State state = State::Waiting;
        KeptReports reports;
        std::exception_ptr failure;
    };

    // The pairs a thread may run ahead of the first one not yet told: enough to keep every thread busy, few
    // enough that the kept reports (with texts, a whole pair each) stay within a few pairs a thread.
    std::size_t window() const { return 4 * static_cast<std::size_t>(jobs_); }

    void work(SharedDirectorySync& directories) noexcept
    {
        try {
            swapPairs(directories);
        } catch (...) {
            // Not a pair's failure (those are kept with their pair): the thread could not go on.
            const std::lock_guard lock(mutex_);
            if (!otherFailure_)
                otherFailure_ = std::current_exception();
            stopped_ = true;
            changed_.notify_all();
        }
    }

    void swapPairs(SharedDirectorySync& directories)
    {
        LinePass pass(srcNames_, dstNames_, match_);
        DeferredDirectorySync durable(&directories);
        ReplaceOnlyUnchanged unchanged;
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock lock(mutex_);
                for (;;) {
                    // Past the skipped forms, again after each wait: another thread may have taken pairs
                    // meanwhile and left next_ on a skipped one.
                    while (next_ < plan_.size() && pairs_[next_].state != State::Waiting)
                        ++next_;
                    if (stopped_ || next_ >= plan_.size())
                        return;
                    if (next_ < told_ + window())
                        break;
                    changed_.wait(lock);
                }
                k = next_++;
                pairs_[k].state = State::Running;
            }
            std::exception_ptr failure;
            try {
                withOutOfMemoryReported(
                    [&] { swapPair(plan_[k], true, run_, pass, durable, unchanged, pairs_[k].reports); });
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(mutex_);
            Pair& pair = pairs_[k];
            if (failure) {
                pair.failure = failure;
                pair.state = State::Failed;
                stopped_ = true;
                if (!firstFailed_ || k < *firstFailed_)
                    firstFailed_ = k;
            } else {
                pair.state = State::Done;
            }
            // Told under the lock: the progress and the observer hear from one thread at a time.
            try {
                while (!firstFailed_ && !otherFailure_ && told_ < pairs_.size() && pairs_[told_].state == State::Done)
                    pairs_[told_++].reports.tell(progress_, observer_, changedLines_);
            } catch (...) {
                // What the progress or the observer raise ends the run as it would one pair after another.
                if (!otherFailure_)
                    otherFailure_ = std::current_exception();
                stopped_ = true;
            }
            changed_.notify_all();
        }
    }

    const std::vector<PlannedPair>& plan_;
    unsigned jobs_;
    const RunSettings& run_;
    const Lines& srcNames_;
    const Lines& dstNames_;
    Match match_;
    SwapProgress& progress_;
    SwapObserver* observer_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pair> pairs_;
    std::size_t next_ = 0;  // the first pair not started
    std::size_t told_ = 0;  // the first pair not told
    bool stopped_ = false;
    std::optional<std::size_t> firstFailed_;
    std::exception_ptr otherFailure_;  // raised by the progress or the observer, or a thread that could not go on
    int changedLines_ = 0;
};

int swapAll(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
            bool makeBackups, SwapProgress& progress, const SwapOptions& options)
{
    const unsigned jobs = std::max(1u, options.jobs);
    const bool atOnce = jobs > 1 && formFiles.size() > 1;
    std::vector<PlannedPair> plan;
    if (atOnce || options.checkFirst)
        plan = planPairs(formFiles);
    if (options.checkFirst)
        checkWholeRun(plan, makeBackups, jobs, atOnce);
    RunSettings run;
    run.makeBackups = makeBackups;
    run.write = !options.dryRun;
    run.observed = options.observer != nullptr;
    run.keepTexts = run.observed && options.observer->wantsTexts();
    if (atOnce)
        return PairsAtOnce(plan, jobs, run, srcNames, dstNames, options.match, progress, options.observer).run();
    LinePass pass(srcNames, dstNames, options.match);
    return swapOneAfterAnother(formFiles, run, pass, progress, options.observer);
}

} // namespace

int SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
              bool makeBackups, SwapProgress& progress, const SwapOptions& options)
{
    return withOutOfMemoryReported(
        [&] { return swapAll(formFiles, srcNames, dstNames, makeBackups, progress, options); });
}

std::string completionMessage(std::int64_t changedLines, std::int64_t fileCount)
{
    std::string text = "Swapped ";
    appendDecimal(text, changedLines);
    text += " times in ";
    appendDecimal(text, fileCount);
    text += " file(s).";
    return text;
}

} // namespace quillbox
