#pragma once

#include "swap/SwapFiles.h"

#include <cstddef>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {

// changedLines more by changed; it stops at the largest count rather than wrapping round.
void addChanges(std::int64_t& changedLines, std::size_t changed);

// Tells a pair's diff to the observer, made from what the pair kept for it.
using DiffTeller = std::function<void(SwapObserver& observer)>;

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
    // What tells written(path) once called, for a file put in place later (a batch of the thread's pairs).
    virtual std::function<void()> writtenLater(const std::string& path)
    {
        return [this, path] { written(path); };
    }
    virtual void swapped(SwapFileResult result) = 0;
    virtual void diff(DiffTeller teller) = 0;
};

// Reports that go out as they are made: one pair after another.
class DirectReports : public PairReports {
public:
    DirectReports(SwapProgress& progress, SwapObserver* observer) : progress_(progress), observer_(observer) {}
    void showFile(const std::string& formPath) override { progress_.ShowFile(formPath); }
    void showStatus(const char* status) override { progress_.ShowStatus(status); }
    void addChanges(std::size_t changed) override;
    void written(const std::string& path) override;
    void swapped(SwapFileResult result) override { observer_->fileSwapped(result); }
    void diff(DiffTeller teller) override { teller(*observer_); }
    std::int64_t changedLines() const { return changedLines_; }

private:
    SwapProgress& progress_;
    SwapObserver* observer_;
    std::int64_t changedLines_ = 0;
};

// The reports of one pair, kept until the pairs before it have been told.
class KeptReports : public PairReports {
public:
    void showFile(const std::string& formPath) override { events_.push_back({Kind::File, formPath, 0}); }
    void showStatus(const char* status) override { events_.push_back({Kind::Status, status, 0}); }
    void addChanges(std::size_t changed) override { events_.push_back({Kind::Changes, {}, changed}); }
    void written(const std::string& path) override { events_.push_back({Kind::Written, path, 1}); }
    // Told where it stands among the pair's reports, if it is called (once the file is placed) before the pair
    // is told.
    std::function<void()> writtenLater(const std::string& path) override;
    void swapped(SwapFileResult result) override
    {
        result_.emplace(std::move(result));
        events_.push_back({Kind::Swapped, {}, 0});
    }
    void diff(DiffTeller teller) override
    {
        diff_ = std::move(teller);
        events_.push_back({Kind::Diff, {}, 0});
    }
    void skipped(const std::string& formPath, const std::string& sameAs);
    // The pair's files were swapped but not all put in place: it is told as a pair that failed while swapping,
    // with the files it did put in place and no result (whose counts and warnings speak of files not written).
    void notSwapped();

    // Tells everything kept, in the order it was made, and lets it go.
    void tell(SwapProgress& progress, SwapObserver* observer, std::int64_t& changedLines);

private:
    enum class Kind { File, Status, Changes, Written, Swapped, Diff, Skipped };
    struct Event {
        Kind kind;
        std::string text;
        std::size_t count;
    };
    std::vector<Event> events_;
    // Let go once told, texts and all: a pair told early must not hold its texts' room until the run ends.
    std::optional<SwapFileResult> result_;
    DiffTeller diff_;  // and what it holds
};

} // namespace quillbox
