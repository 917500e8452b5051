#pragma once

#include "swap/SwapFiles.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbox::cli {

// Writes that remember a failure instead of raising it, so that a closed or full output does not stop a run
// half way; the command reports it when the run is over.
class Output {
public:
    explicit Output(std::FILE* stream) : stream_(stream) {}
    void write(std::string_view text);
    void flush();
    bool failed() const { return failed_; }
    std::FILE* stream() const { return stream_; }

private:
    std::FILE* stream_;
    bool failed_ = false;
};

// The progress of a swap as the command line shows it:
// - lines: one line per report ("File: ...", "Status: ...", "Total: ..."), for logs and pipes;
// - terminal: one line, rewritten in place, with the files done of the total and the file in progress,
//   cut to the terminal's width; it is cleared when the run is over (clear()).
// - quiet: nothing.
enum class ProgressStyle { Lines, Terminal, Quiet };

class SwapProgressOutput : public SwapProgress {
public:
    // width: the terminal's width in columns (Terminal only).
    SwapProgressOutput(Output& output, ProgressStyle style, std::size_t totalForms, std::size_t width = 80);

    void ShowFile(const std::string& formPath) override;
    void ShowStatus(const std::string& status) override;
    void ShowTotal(std::int64_t changedLines) override;
    void ShowSkipped(const std::string& formPath, const std::string& sameAs) override;

    // A line of its own among the reports ("Hard links: ..."); on a terminal above the progress line.
    void note(std::string_view label, std::string_view text);

    // After the last file (or a failure): a terminal line is finished so that what follows starts on a line of
    // its own; done: the run got through, so the line is wiped rather than left standing.
    void finish(bool done);
    const std::string& currentForm() const { return currentForm_; }
    // Each form skipped as a file already swapped under another name, with that name.
    const std::vector<std::pair<std::string, std::string>>& skippedAsSame() const { return skippedAsSame_; }

private:
    void printLine(std::string_view label, std::string_view text);
    void drawTerminalLine();

    Output& output_;
    ProgressStyle style_;
    std::size_t totalForms_;
    std::size_t width_;
    std::size_t formsStarted_ = 0;
    std::string currentForm_;
    bool lineShown_ = false;
    std::vector<std::pair<std::string, std::string>> skippedAsSame_;
};

// Which style suits a stream: Terminal where it is a terminal, Lines otherwise; and its width.
ProgressStyle progressStyleFor(std::FILE* stream, std::size_t& width);

} // namespace quillbox::cli
