/*
 * Shows the progress of a swap on a stdio stream: as separate lines, as one terminal line
 * rewritten in place, or not at all. The Show methods pick the output by style and send it through
 * Output, where a failed write or flush sets a flag and the work goes on. The class remembers
 * whether a progress line stands on the terminal, so that a note can wipe it, print and draw it
 * again.
 */
#include "SwapProgressOutput.h"

#include "CliMessages.h"

#ifdef _WIN32
#include "files/windows/Console.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace quillbox::cli {

void Output::write(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size())
        failed_ = true;
}

void Output::flush()
{
    if (std::fflush(stream_) != 0)
        failed_ = true;
}

SwapProgressOutput::SwapProgressOutput(Output& output, ProgressStyle style, std::size_t totalForms,
                                       std::size_t width)
    : output_(output), style_(style), totalForms_(totalForms), width_(width < 20 ? 20 : width)
{
}

void SwapProgressOutput::printLine(std::string_view label, std::string_view text)
{
    std::string line;
    line.reserve(label.size() + text.size() + 1);
    // A path's control bytes are shown as the text form writes them, so that a name cannot steer the terminal.
    line.append(label).append(shownBytes(text)).push_back('\n');
    output_.write(line);
    // Each report goes out as soon as it is made, so a failure shows the file and the step it stopped at.
    output_.flush();
}

void SwapProgressOutput::drawTerminalLine()
{
    // ShowFile has already counted the form in progress, so one less is the number done: the first
    // of 5 forms shows [0/5].
    std::string counts = "[" + std::to_string(formsStarted_ - 1) + "/" + std::to_string(totalForms_) + "] ";
    const std::string shownPath = shownBytes(currentForm_);
    std::string_view path = shownPath;
    // The line must never wrap, or the next rewrite would leave the start of this one standing.
    const std::size_t room = width_ - 1 - counts.size();
    std::string line = "\r" + counts;
    if (path.size() > room) {
        line += "...";
        // The end of the path is kept, where the file name is. With room for 20, a path of 30
        // bytes loses its first 13, and the dots and the last 17 fill the 20.
        path.remove_prefix(path.size() - (room - 3));
    }
    // The escape sequence erases to the end of the line, so a shorter path leaves nothing of a
    // longer one behind.
    line.append(path).append("\x1b[K");
    output_.write(line);
    output_.flush();
    lineShown_ = true;
}

void SwapProgressOutput::ShowFile(const std::string& formPath)
{
    ++formsStarted_;
    currentForm_ = formPath;
    if (style_ == ProgressStyle::Lines)
        printLine("File: ", formPath);
    else if (style_ == ProgressStyle::Terminal)
        drawTerminalLine();
}

void SwapProgressOutput::ShowStatus(const std::string& status)
{
    if (style_ == ProgressStyle::Lines)
        printLine("Status: ", status);
}

void SwapProgressOutput::ShowTotal(std::int64_t changedLines)
{
    if (style_ == ProgressStyle::Lines)
        printLine("Total: ", std::to_string(changedLines));
}

void SwapProgressOutput::ShowSkipped(const std::string& formPath, const std::string& sameAs)
{
    // Kept in every style, even Quiet, where note() prints nothing.
    skippedAsSame_.emplace_back(formPath, sameAs);
    note("Skipped: ", formPath + " (the same file as " + sameAs + ")");
}

void SwapProgressOutput::note(std::string_view label, std::string_view text)
{
    if (style_ == ProgressStyle::Quiet)
        return;
    // finish() clears lineShown_, so its value is taken first.
    const bool redraw = lineShown_;
    finish(true);
    printLine(label, text);
    if (redraw)
        drawTerminalLine();
}

void SwapProgressOutput::finish(bool done)
{
    if (style_ != ProgressStyle::Terminal || !lineShown_)
        return;
    output_.write(done ? "\r\x1b[K" : "\n");
    output_.flush();
    lineShown_ = false;
}

ProgressStyle progressStyleFor(std::FILE* stream, std::size_t& width)
{
    // This width stands when the stream is no terminal or its size is not known.
    width = 80;
#ifndef _WIN32
    const int fd = ::fileno(stream);
    if (fd < 0 || !::isatty(fd))
        return ProgressStyle::Lines;
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width = size.ws_col;
    return ProgressStyle::Terminal;
#else
    return files::isConsole(stream, width) ? ProgressStyle::Terminal : ProgressStyle::Lines;
#endif
}

} // namespace quillbox::cli
