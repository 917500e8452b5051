#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// An ordered list of 8-bit text lines without their line breaks.
using Lines = std::vector<std::string>;

// Splits text into lines at CR LF, lone LF and lone CR. A last line without a break is kept; a break at the
// very end adds no empty line; empty text gives no lines. Every other byte stays in its line.
Lines splitLines(std::string_view text);

// The text up to (not including) the first Ctrl-Z (byte 26), or all of it.
std::string_view textBeforeCtrlZ(std::string_view text);

// Every line followed by CR LF, the last one included; no lines give empty text.
std::string joinLinesCrLf(const Lines& lines);

// The lines of a text held in one buffer, split as splitLines splits them: each line is a view into the text
// as it came until it is replaced, and only replaced lines take bytes of their own (all in a second buffer),
// so that a file of many lines is held in a few allocations rather than one for each line.
class LineBuffer {
public:
    LineBuffer() = default;
    // The lines of text from position start up to end (all of it by default); the bytes before start and from end
    // on belong to no line and are written back as they are.
    explicit LineBuffer(std::string text, std::size_t start = 0, std::size_t end = std::string::npos);

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    // Valid until the next replace or clear.
    std::string_view operator[](std::size_t index) const
    {
        const Span& line = lines_[index];
        return line.begin < text_.size() ? std::string_view(text_).substr(line.begin, line.size)
            : std::string_view(replaced_).substr(line.begin - text_.size(), line.size);
    }
    void replace(std::size_t index, std::string_view line);
    void clear();
    // Whether the line is still the view into the text as it came.
    bool isAsRead(std::size_t index) const { return lines_[index].begin < text_.size(); }
    // Whether the line is still the view into the text as it came, and ends there with CR LF.
    bool endsWithCrLfAsRead(std::size_t index) const;
    Lines toLines() const;
    const std::string& textAsRead() const { return text_; }
    // The text as read with each replaced line in place of the line as read there: the bytes before the first
    // line, between the lines (their breaks) and after the end of the lines stay as read. Costs a copy of the text, a look at each line and a
    // search for where each replaced line ended as read.
    std::string textWithReplacedLines() const;

private:
    // A line of the text as it came starts before the end of text_; a replaced one starts at
    // text_.size() plus its place in replaced_.
    struct Span {
        std::size_t begin;
        std::size_t size;
    };
    std::string text_;
    std::string replaced_;
    std::vector<Span> lines_;
    std::size_t start_ = 0;  // where the first line starts in text_
    std::size_t end_ = 0;    // where the lines end in text_
};

// The same as joinLinesCrLf of the lines; what still stands in the text as it came with CR LF is copied whole.
std::string joinLineBufferCrLf(const LineBuffer& lines);

// The same for a LineBuffer. A template only so that a braced list ({} or {"a", "b"}) still means Lines.
template <std::same_as<LineBuffer> Buffer>
std::string joinLinesCrLf(const Buffer& lines)
{
    return joinLineBufferCrLf(lines);
}

} // namespace quillbox
