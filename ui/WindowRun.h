#pragma once

// The window's swap run on a worker thread, so that the window keeps answering while it goes: what the run
// tells (its progress and the files it writes) is queued in the order told and handed to the window's thread,
// and the run can be asked to stop between pairs.

#include "base/TextLines.h"
#include "swap/SwapFiles.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillbox {

// One thing the run told, in the order told; End comes last, once the run is over.
struct RunEvent {
    enum class Kind { File, Status, Total, Skipped, Written, End };
    Kind kind;
    std::string text;  // the form path, the status or the path written; for Skipped the form skipped
    std::int64_t total = 0;  // Total: the changed lines so far
};

class WindowRun : public SwapProgress, public SwapObserver {
public:
    // Starts SwapFiles over formFiles with the pairs and options (its observer and stop flag are the run's own)
    // on a thread of its own. arrived is called on receiver's thread (by a queued call) whenever events wait
    // that it has not been told of; the receiver takes them with take().
    WindowRun(QObject& receiver, std::function<void()> arrived, std::vector<std::string> formFiles, Lines srcNames,
              Lines dstNames, SwapOptions options);
    // Asks the run to stop and waits for it: the pairs under way are finished, never cut.
    ~WindowRun() override;
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // No pair starts once this is asked; those under way finish, and the run ends with SwapInterrupted.
    void requestStop() { stop_ = true; }
    bool stopRequested() const { return stop_; }

    // The events told since the last take, in order.
    std::vector<RunEvent> take();
    // Once End has been taken: the run's count of changed lines, or what ended it.
    std::int64_t changedLines() const { return changedLines_; }
    // The forms and units the run wrote (backups not counted), for the completion message.
    std::int64_t filesWritten() const;
    std::exception_ptr failure() const { return failure_; }
    // What the pairs told so far leave to be done by hand (uses entries not added, resource files missing), in
    // the order told.
    std::vector<std::string> warnings() const;

    // Told by the run, on its threads.
    void ShowFile(const std::string& formPath) override;
    void ShowStatus(const std::string& status) override;
    void ShowTotal(std::int64_t changedLines) override;
    void ShowSkipped(const std::string& formPath, const std::string& sameAs) override;
    void fileSwapped(const SwapFileResult& result) override;
    void fileWritten(const std::string& path) override;

private:
    void run(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
             const SwapOptions& options) noexcept;
    void push(RunEvent event);

    QObject* receiver_;  // outlives the thread: the destructor waits for it
    std::function<void()> arrived_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<RunEvent> events_;
    bool told_ = false;  // a call to arrived_ is on its way for the events waiting
    std::int64_t changedLines_ = 0;
    std::int64_t filesWritten_ = 0;
    std::vector<std::string> warnings_;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace quillbox
