#include "swap/PairsAtOnce.h"

#include "files/SystemCalls.h"
#include "swap/OnThreads.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace quillbox {

namespace {

// The files a run may hold open for its batches (each job's batch being flushed and the one it fills, each file
// open until it is placed) and for the old files waiting to be let go, within what the process may hold open: the
// rest (the standard streams, the folders' locks and handles, the file each thread reads or writes) keeps a
// margin. Past its share, a batch is placed with its last pair and an old file is let go at once.
struct OpenFileShares {
    std::size_t batchFiles = 64;
    std::size_t oldFiles = 256;
};

OpenFileShares openFileShares(unsigned jobs, std::size_t allowed)
{
    OpenFileShares most;
    if (allowed == 0)
        return most;
    const std::size_t margin = 32 + std::size_t{4} * jobs;
    const std::size_t spare = allowed > margin ? allowed - margin : 0;
    OpenFileShares shares;
    shares.batchFiles = std::clamp<std::size_t>(spare * 3 / 4 / (std::size_t{2} * jobs), 1, most.batchFiles);
    shares.oldFiles = std::min(spare / 4, most.oldFiles);
    return shares;
}

// Pairs swapped at once by jobs threads, told in list order.
class PairsAtOnce {
public:
    PairsAtOnce(const std::vector<PlannedPair>& plan, const SwapOptions& options,
                std::shared_ptr<const PairTables> tables, const Lines& srcNames, const Lines& dstNames,
                SwapProgress& progress, KeptLoads* kept)
        : plan_(plan), jobs_(std::max(1u, options.jobs)), options_(options), tables_(std::move(tables)),
          srcNames_(srcNames), dstNames_(dstNames), progress_(progress), observer_(options.observer), kept_(kept),
          openFiles_(openFileShares(jobs_, files::systemCalls().openFilesAllowed())), oldFiles_(openFiles_.oldFiles),
          pairs_(plan.size())
    {
        for (std::size_t k = 0; k < plan.size(); ++k) {
            if (plan[k].sameAs) {
                pairs_[k].reports.skipped(plan[k].formPath, *plan[k].sameAs);
                pairs_[k].state = State::Done;
            }
        }
    }

    std::int64_t run()
    {
        SharedDirectorySync directories;
        onThreads(jobs_, [&] { work(directories); }, options_.workers.get());
        directories.flushAll();
        if (otherFailure_)
            std::rethrow_exception(otherFailure_);
        if (!firstFailed_) {
            // Every pair started was finished and told.
            if (interrupted_)
                throw SwapInterrupted();
            return changedLines_;
        }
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

    // The pairs a thread may run ahead of the first one not yet told: enough to keep every thread busy with a
    // batch being flushed and the next one filled, few enough that the kept reports stay within a few dozen pairs
    // a thread. A pair whose texts or diffs are kept holds them until it is told, so then the threads keep just
    // ahead of the telling.
    std::size_t window() const
    {
        return keepsTexts() ? jobs_ : 2 * std::max<std::size_t>(4, batchPairs()) * jobs_;
    }

    // The new files of a thread's pairs are flushed together and only then put in place; a batch is kept to
    // a few dozen files (each held open until it is placed) and some MB. Each flush of a file system waits for
    // all that is written to it, by any program: the fewer the better, and each runs while the thread swaps its
    // next batch. The pairs under way over all threads stay about 128, which a stop lets finish.
    std::size_t batchPairs() const
    {
        return options_.dryRun || keepsTexts() ? 0 : std::max<std::size_t>(4, 64 / jobs_);
    }
    // Whether each pair keeps its texts until it is told (the observer wants them, or a diff made of them).
    bool keepsTexts() const { return observer_ && (observer_->wantsTexts() || observer_->wantsDiff()); }
    static constexpr std::uint64_t batchBytes = std::uint64_t{32} << 20;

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
        // Each thread has a pass of its own over the tables of the run; one beside the caller's that cannot make
        // its own leaves its share to the others.
        std::optional<TextLinePass> own;
        std::optional<ReplaceBatch> batch;
        if (!setUpShare(caller_, [&] {
                own.emplace(tables_, srcNames_, dstNames_, options_.match);
                if (batchPairs() > 0)
                    batch.emplace(&fileSystems_, &oldFiles_);
            }))
            return;
        TextLinePass& pass = *own;
        DeferredDirectorySync durable(&directories);
        ReplaceOnlyUnchanged unchanged;
        // The pairs swapped whose files wait in the batch, in the order of its groups; those set aside, whose
        // flush runs while the next ones are swapped, come before them.
        std::vector<std::size_t> held;
        std::vector<std::size_t> sealed;
        for (;;) {
            bool blocked = false;
            const std::optional<std::size_t> k = takeNextPair(held.empty() && sealed.empty(), blocked);
            if (!k) {
                // A thread waits for the others only with nothing held, or the telling could wait for it.
                if (batch && placeSealed(*batch, sealed, held))
                    placeHeld(*batch, held);
                if (blocked)
                    continue;
                break;
            }
            if (!batch) {
                finishPair(*k, runPair(*k, pass, durable, unchanged));
                continue;
            }
            batch->beginGroup();
            if (std::exception_ptr failure = runPair(*k, pass, durable, unchanged)) {
                // What the failed pair wrote before its failure is put in place, as one pair after another
                // would have, and the pairs before it whole; then it fails as it did.
                held.push_back(*k);
                if (placeSealed(*batch, sealed, held))
                    placeHeld(*batch, held, failure);
                continue;
            }
            held.push_back(*k);
            if (batch->files() == 0) {
                // Nothing to flush or place (the pairs held wrote nothing): told once the pairs before it are,
                // the files set aside meanwhile left to their flush.
                placeHeld(*batch, held);
            } else if (batch->files() >= openFiles_.batchFiles || batch->bytes() >= batchBytes || held.size() >= batchPairs()) {
                // The files set aside before are on the disk by now, or nearly: they go in place, and these are
                // flushed while the next pairs are swapped.
                if (placeSealed(*batch, sealed, held) && !held.empty()) {
                    batch->seal();
                    sealed = std::exchange(held, {});
                }
            }
        }
    }

    // Puts the files set aside in place and finishes their pairs as placeHeld does; where one of them failed, the
    // pairs held after them are never started (their new files are removed). Whether none failed.
    bool placeSealed(ReplaceBatch& batch, std::vector<std::size_t>& sealed, std::vector<std::size_t>& held)
    {
        if (sealed.empty())
            return true;
        const bool failed = finishPlaced(batch.placeSealed(), sealed, nullptr);
        if (!failed)
            return true;
        batch.discard();
        for (const std::size_t k : held)
            abandonPair(k);
        held.clear();
        return false;
    }

    // Flushes the batch and puts its files in place, then finishes its pairs: those placed whole as done, the
    // one whose file failed as failed, and those after it as never started (their new files are removed).
    // lastFailure: that of the last pair held, raised once its files before the failure are in place.
    void placeHeld(ReplaceBatch& batch, std::vector<std::size_t>& held, std::exception_ptr lastFailure = nullptr)
    {
        if (held.empty())
            return;
        finishPlaced(batch.place(), held, lastFailure);
    }

    // Finishes the pairs held as placed says; whether one of their files failed.
    bool finishPlaced(const ReplaceBatch::Placed& placed, std::vector<std::size_t>& held,
                      std::exception_ptr lastFailure)
    {
        for (std::size_t g = 0; g < held.size(); ++g) {
            const std::size_t k = held[g];
            if (g < placed.groups)
                finishPair(k, g + 1 == held.size() ? lastFailure : nullptr);
            else if (g == placed.groups) {
                pairs_[k].reports.notSwapped();
                finishPair(k, concerningPair(k, placed.failure));
            }
            else
                abandonPair(k);
        }
        held.clear();
        return placed.failure != nullptr;
    }

    // failure told as concerning the pair's form where it names no file.
    std::exception_ptr concerningPair(std::size_t k, std::exception_ptr failure)
    {
        try {
            concerning(plan_[k].formPath, [&] { std::rethrow_exception(failure); });
        } catch (...) {
            return std::current_exception();
        }
        return failure;
    }

    // A pair swapped whose files were not put in place: as if it had not been started.
    void abandonPair(std::size_t k)
    {
        const std::lock_guard lock(mutex_);
        pairs_[k].reports = KeptReports();
        pairs_[k].state = State::Waiting;
    }

    // The next waiting pair, marked running; none once the run stops or no pair is left, or (blocked) when it
    // would have to wait for the telling and mayWait is false.
    std::optional<std::size_t> takeNextPair(bool mayWait, bool& blocked)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Past the skipped forms, again after each wait: another thread may have taken pairs
            // meanwhile and left next_ on a skipped one.
            while (next_ < plan_.size() && pairs_[next_].state != State::Waiting)
                ++next_;
            if (stopped_ || next_ >= plan_.size())
                return std::nullopt;
            if (stopRequested(options_)) {
                interrupted_ = stopped_ = true;
                changed_.notify_all();
                return std::nullopt;
            }
            if (next_ < told_ + window())
                break;
            if (!mayWait) {
                blocked = true;
                return std::nullopt;
            }
            changed_.wait(lock);
        }
        const std::size_t k = next_++;
        pairs_[k].state = State::Running;
        return k;
    }

    // Outside the lock: the pairs of the threads swap side by side.
    std::exception_ptr runPair(std::size_t k, TextLinePass& pass, DeferredDirectorySync& durable,
                               ReplaceOnlyUnchanged& unchanged)
    {
        try {
            concerning(plan_[k].formPath, [&] {
                withOutOfMemoryReported(
                    [&] {
                        swapPair(plan_[k], true, options_, pass, durable, unchanged, pairs_[k].reports,
                                 kept_ ? kept_->take(k) : std::nullopt);
                    });
            });
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    void finishPair(std::size_t k, std::exception_ptr failure)
    {
        std::unique_lock lock(mutex_);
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
        if (tellsOwnPairs() && !failure) {
            tellOwnPair(k, lock);
            return;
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

    // With diffs, each thread tells the pair it swapped once the pairs before it have been told, making its diff
    // then, from the pair's lines, outside the lock, and starts no other pair meanwhile; the other threads swap
    // while a pair is told. So a thread holds the lines of one pair at a time, as without diffs. glibc keeps
    // each thread's memory in an arena of its own: a thread that went on to its next pair while its last one
    // waited, lines and all, to be told would grow its arena by a pair, and the run's peak with it, even where
    // the memory in use over all threads does not grow.
    bool tellsOwnPairs() const { return observer_ && observer_->wantsDiff(); }

    void tellOwnPair(std::size_t k, std::unique_lock<std::mutex>& lock)
    {
        changed_.wait(lock, [&] { return told_ == k || firstFailed_ || otherFailure_; });
        // The pairs told after it that no thread swaps: forms skipped as swapped under another name.
        for (bool own = true; !firstFailed_ && !otherFailure_ && told_ < pairs_.size()
             && pairs_[told_].state == State::Done && (own || plan_[told_].sameAs);
             own = false) {
            // No other thread tells meanwhile: each waits until told_ is its own pair.
            KeptReports& reports = pairs_[told_].reports;
            lock.unlock();
            std::exception_ptr raised;
            try {
                reports.tell(progress_, observer_, changedLines_);
            } catch (...) {
                raised = std::current_exception();
            }
            lock.lock();
            ++told_;
            if (raised) {
                // What the progress or the observer raise ends the run as it would one pair after another.
                if (!otherFailure_)
                    otherFailure_ = raised;
                stopped_ = true;
            }
        }
        changed_.notify_all();
    }

    const std::vector<PlannedPair>& plan_;
    unsigned jobs_;
    const SwapOptions& options_;
    std::shared_ptr<const PairTables> tables_;
    const Lines& srcNames_;
    const Lines& dstNames_;
    SwapProgress& progress_;
    SwapObserver* observer_;
    KeptLoads* kept_;
    OpenFileShares openFiles_;
    SharedFileSystemFlush fileSystems_;
    OldFileRelease oldFiles_;
    const std::thread::id caller_ = std::this_thread::get_id();  // the run's own thread: it always takes part

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pair> pairs_;
    std::size_t next_ = 0;  // the first pair not started
    std::size_t told_ = 0;  // the first pair not told
    bool stopped_ = false;      // no pair is started any more
    bool interrupted_ = false;  // because the run was asked to stop
    std::optional<std::size_t> firstFailed_;
    std::exception_ptr otherFailure_;  // raised by the progress or the observer, or a thread that could not go on
    std::int64_t changedLines_ = 0;
};

} // namespace

std::int64_t swapPairsAtOnce(const std::vector<PlannedPair>& plan, const SwapOptions& options,
                             std::shared_ptr<const PairTables> tables, const Lines& srcNames, const Lines& dstNames,
                             SwapProgress& progress, KeptLoads* kept)
{
    return PairsAtOnce(plan, options, std::move(tables), srcNames, dstNames, progress, kept).run();
}

} // namespace quillbox
