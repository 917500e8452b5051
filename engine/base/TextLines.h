#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// as it came until it is replaced, and only replaced lines take bytes of their own (all in a second buffer).
// Where the lines start is kept in blocks of 64 lines, each line's distance from its block's first in as few
// bytes as the block's stretch of text needs (one for short lines), so that a file of many lines costs about a
// byte or two for each line beside its text, whatever its lines.
class LineBuffer {
public:
    LineBuffer() = default;
    // The lines of text from position start up to end (all of it by default); the bytes before start and from end
    // on belong to no line and are written back as they are.
    explicit LineBuffer(std::string text, std::size_t start = 0, std::size_t end = std::string::npos);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Valid until the next replace or clear.
    std::string_view operator[](std::size_t index) const
    {
        return isAsRead(index) ? lineAsRead(index) : replacedLine(index);
    }
    void replace(std::size_t index, std::string_view line);
    void clear();
    // Gives back the room reserved beyond what the text and its lines take, for a buffer kept a while.
    void shrinkToFit();
    // Whether any line has been replaced.
    bool anyReplaced() const { return !replacedLines_.empty(); }
    // Where in the text as read the lines begin and end (both 0 without lines).
    std::size_t linesBegin() const { return count_ == 0 ? 0 : beginAsRead(0); }
    std::size_t linesEnd() const { return count_ == 0 ? 0 : end_; }
    // Where in the text as read the line at index begins.
    std::size_t lineBegin(std::size_t index) const { return beginAsRead(index); }
    // Whether the line is still the view into the text as it came.
    bool isAsRead(std::size_t index) const
    {
        return replacedBits_.empty() || (replacedBits_[index >> 6] >> (index & 63) & 1) == 0;
    }
    // Whether the line is still the view into the text as it came, and ends there with CR LF.
    bool endsWithCrLfAsRead(std::size_t index) const;
    Lines toLines() const;
    const std::string& textAsRead() const { return text_; }
    // The text as read with each replaced line in place of the line as read there: the bytes before the first
    // line, between the lines (their breaks) and after the end of the lines stay as read. Costs a copy of the
    // text.
    std::string textWithReplacedLines() const;
    // The same text without the copy: the stretches of the text as read between replaced lines and the replaced
    // lines, in order (some maybe empty). Valid until the next replace or clear.
    std::vector<std::string_view> piecesWithReplacedLines() const;
    // Whether the text as read is its lines as read each followed by CR LF and nothing else, as joinLinesCrLf
    // makes it: then textWithReplacedLines is joinLinesCrLf of the lines as they are now. Found as the lines are.
    bool isCrLfJoinedAsRead() const { return crLfJoined_; }

private:
    static constexpr std::size_t blockLines = 64;
    std::size_t beginAsRead(std::size_t index) const
    {
        const Block& block = blocks_[index / blockLines];
        const unsigned char* const at = offsets_.data() + (block.offsets >> 2);
        const std::size_t slot = index % blockLines;
        switch (block.offsets & 3) {
        case 0: return block.base + at[slot];
        case 1: return block.base + readOffset<std::uint16_t>(at, slot);
        case 2: return block.base + readOffset<std::uint32_t>(at, slot);
        default: return block.base + readOffset<std::uint64_t>(at, slot);
        }
    }
    template <typename Offset>
    static std::size_t readOffset(const unsigned char* at, std::size_t slot)
    {
        Offset offset;
        std::memcpy(&offset, at + slot * sizeof offset, sizeof offset);
        return static_cast<std::size_t>(offset);
    }
    // The line as read: from its start up to the break before the next line's start (or the end of the lines).
    // A line holds no CR or LF, so the bytes of the break are those at its end.
    std::string_view lineAsRead(std::size_t index) const
    {
        const std::size_t begin = beginAsRead(index);
        std::size_t end = index + 1 < count_ ? beginAsRead(index + 1) : end_;
        const char* const data = text_.data();
        if (end > begin && data[end - 1] == '\n')
            --end;
        if (end > begin && data[end - 1] == '\r')
            --end;
        return {data + begin, end - begin};
    }
    std::string_view replacedLine(std::size_t index) const;
    void addBlock(const std::size_t* begins, std::size_t count);

    std::string text_;
    std::size_t end_ = 0;  // where the lines end in text_
    std::size_t count_ = 0;
    bool crLfJoined_ = true;  // isCrLfJoinedAsRead
    // A block: where its first line starts, and where in offsets_ its lines' distances from that stand (shifted
    // left by two), with their width in the two low bits: 1, 2, 4 or 8 bytes.
    struct Block {
        std::size_t base;
        std::size_t offsets;
    };
    std::vector<Block> blocks_;
    std::vector<unsigned char> offsets_;
    // The replaced lines: a bit for each line (none until one is replaced), and in line order where each one's
    // text stands in replaced_.
    std::vector<std::uint64_t> replacedBits_;
    struct Replaced {
        std::size_t index;
        std::size_t begin;
        std::size_t size;
    };
    std::vector<Replaced> replacedLines_;
    std::string replaced_;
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
