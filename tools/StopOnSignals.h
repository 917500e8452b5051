#pragma once

#include <atomic>

namespace quillbox::cli {

// While one exists, Ctrl-C (SIGINT) and SIGTERM ask the run to stop: the first one sets the flag the run reads
// between pairs, so that the pairs under way finish (a form with its unit) and the run tells what it wrote; a
// second one ends the process at once, as the signal would without us (every file is whole all the same: each
// is replaced in one step).
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    const std::atomic<bool>* flag() const;
    bool requested() const;
};

} // namespace quillbox::cli
