/*
 * Runs SwapFiles on a worker thread and carries what it tells to the receiver's thread. The
 * progress callbacks queue events under mutex_; the first one queued since the last take posts a
 * call to the receiver, which empties the queue with take(). Warnings and the count of written
 * files bypass the queue and are read under the same lock.
 */
#include "WindowRun.h"

#include "swap/RunWarnings.h"

#include <QMetaObject>

#include <utility>

namespace quillbox {

WindowRun::WindowRun(QObject& receiver, std::function<void()> arrived, std::vector<std::string> formFiles,
                     Lines srcNames, Lines dstNames, SwapOptions options)
    : receiver_(&receiver), arrived_(std::move(arrived))
{
    // Both are set before the lambda copies options; the thread would otherwise run with the
    // caller's observer and stop flag.
    options.observer = this;
    options.stopRequested = &stop_;
    thread_ = std::thread([this, formFiles = std::move(formFiles), srcNames = std::move(srcNames),
                           dstNames = std::move(dstNames), options] { run(formFiles, srcNames, dstNames, options); });
}

WindowRun::~WindowRun()
{
    // Asked before the join, which would otherwise wait for all the remaining pairs.
    requestStop();
    if (thread_.joinable())
        thread_.join();
}

void WindowRun::run(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
                    const SwapOptions& options) noexcept
{
    // Nothing the run raises leaves this thread: it goes to the window with the end of the run.
    std::int64_t changed = 0;
    std::exception_ptr failure;
    try {
        changed = SwapFiles(formFiles, srcNames, dstNames, *this, options);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        // Stored before End is queued: changedLines() and failure() read without the lock, so only
        // a caller that has taken End may rely on them.
        const std::lock_guard lock(mutex_);
        changedLines_ = changed;
        failure_ = failure;
    }
    try {
        push({RunEvent::Kind::End, {}, changed});
    } catch (...) {
        // Out of memory for the last event: the window learns of the end when it next takes the events.
    }
}

void WindowRun::push(RunEvent event)
{
    bool tell = false;
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        // Three events before a take post one call: the first finds told_ false, the other two
        // find it true.
        tell = !told_;
        told_ = true;
    }
    // One queued call for however many events arrive before the window takes them.
    if (tell)
        QMetaObject::invokeMethod(receiver_, arrived_, Qt::QueuedConnection);
}

std::vector<RunEvent> WindowRun::take()
{
    const std::lock_guard lock(mutex_);
    // Reset under the lock that empties the queue, so the next event posts a new call.
    told_ = false;
    return std::exchange(events_, {});
}

void WindowRun::ShowFile(const std::string& formPath)
{
    push({RunEvent::Kind::File, formPath});
}

void WindowRun::ShowStatus(const std::string& status)
{
    push({RunEvent::Kind::Status, status});
}

void WindowRun::ShowTotal(std::int64_t changedLines)
{
    push({RunEvent::Kind::Total, {}, changedLines});
}

void WindowRun::ShowSkipped(const std::string& formPath, const std::string&)
{
    push({RunEvent::Kind::Skipped, formPath});
}

void WindowRun::fileSwapped(const SwapFileResult& result)
{
    // Built before locking, so that other threads wait only for the appends.
    std::vector<std::string> warnings = pairWarningsOf(result);
    const std::lock_guard lock(mutex_);
    filesWritten_ += static_cast<std::int64_t>(result.filesWritten());
    for (auto& warning : warnings)
        warnings_.push_back(std::move(warning));
}

std::vector<std::string> WindowRun::warnings() const
{
    const std::lock_guard lock(mutex_);
    return warnings_;
}

std::int64_t WindowRun::filesWritten() const
{
    const std::lock_guard lock(mutex_);
    return filesWritten_;
}

void WindowRun::fileWritten(const std::string& path)
{
    push({RunEvent::Kind::Written, path});
}

} // namespace quillbox
