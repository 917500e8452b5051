/*
 * Passes a pair's reports on to the progress and the observer, either at once (DirectReports) or
 * from a list of events that tell plays back in order (KeptReports). Both add to the changed lines
 * through the same capped sum.
 */
#include "swap/PairReports.h"

#include <limits>

namespace quillbox {

void addChanges(std::int64_t& changedLines, std::size_t changed)
{
    // With changedLines 3 below the maximum and changed 5, room is 3 and the sum ends at the
    // maximum. changedLines must not be negative, or this subtraction would overflow.
    const auto room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - changedLines);
    changedLines += static_cast<std::int64_t>(changed < room ? changed : room);
}

void DirectReports::addChanges(std::size_t changed)
{
    quillbox::addChanges(changedLines_, changed);
    progress_.ShowTotal(changedLines_);
}

void DirectReports::written(const std::string& path)
{
    if (observer_)
        observer_->fileWritten(path);
}

std::function<void()> KeptReports::writtenLater(const std::string& path)
{
    // Kept in its place, not told until the file is placed.
    events_.push_back({Kind::Written, path, 0});
    // Holds an index, not a pointer, because later events may move the vector's storage. Setting
    // the count to 1 is what makes tell report the file.
    return [this, at = events_.size() - 1] { events_[at].count = 1; };
}

void KeptReports::skipped(const std::string& formPath, const std::string& sameAs)
{
    // An event has room for one text, so a skip takes two neighbouring events; tell reads both and
    // steps over the second.
    events_.push_back({Kind::Skipped, formPath, 0});
    events_.push_back({Kind::Skipped, sameAs, 0});
}

void KeptReports::notSwapped()
{
    // The event must go along with the result, since tell dereferences result_ at each Swapped
    // event.
    std::erase_if(events_, [](const Event& event) { return event.kind == Kind::Swapped; });
    result_.reset();
}

void KeptReports::tell(SwapProgress& progress, SwapObserver* observer, std::int64_t& changedLines)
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
            if (observer && event.count > 0)
                observer->fileWritten(event.text);
            break;
        case Kind::Swapped: observer->fileSwapped(*result_); break;
        case Kind::Diff: diff_(*observer); break;
        case Kind::Skipped:
            progress.ShowSkipped(event.text, events_[k + 1].text);
            ++k;
            break;
        }
    }
    // Swapped with an empty one: assigning {} would keep the room (a kilobyte or so for each pair of the run).
    std::vector<Event>().swap(events_);
    result_.reset();
    diff_ = nullptr;
}

} // namespace quillbox
