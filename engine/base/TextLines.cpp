/*
 * Cuts text into lines at CR LF, CR or LF and joins lines with CR LF, either as separate strings
 * or through LineBuffer. The buffer's constructor scans the text once and records line starts as
 * positions, not pointers, so they stay good when the object is moved. Replacements go to a second
 * string, found by a bit test and then a binary search. Joining relies on the text as read still
 * being whole, and copies the stretches between replaced lines in one piece.
 */
#include "base/TextLines.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace quillbox {

namespace {

// The position of the first CR or LF from start on, or size. Lines are short: one pass for both bytes, sixteen
// at a time where the processor has 16-byte registers (every x86-64 one does), costs less than a library search
// for each.
std::size_t nextLineBreak(const char* data, std::size_t start, std::size_t size)
{
    std::size_t k = start;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // Testing size - k keeps the 16-byte load inside the text, provided start is not past size. A
    // remainder shorter than 16 goes to the loop below.
    for (; size - k >= 16; k += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        // Bit n of breaks is set when byte n is CR or LF, so the lowest set bit is the nearest
        // break: CR at byte 5 and LF at byte 6 give 0x60, whose five trailing zeros make the
        // result k + 5.
        const int breaks = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(in, cr), _mm_cmpeq_epi8(in, lf)));
        if (breaks != 0)
            return k + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(breaks)));
    }
#endif
    while (k < size && data[k] != '\r' && data[k] != '\n')
        ++k;
    return k;
}

} // namespace

Lines splitLines(std::string_view text)
{
    Lines lines;
    std::size_t start = 0;
    const std::size_t size = text.size();
    while (start < size) {
        std::size_t end = nextLineBreak(text.data(), start, size);
        lines.emplace_back(text.substr(start, end - start));
        // CR LF counts as one break, while LF CR counts as two with an empty line between them.
        if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

std::string_view textBeforeCtrlZ(std::string_view text)
{
    return text.substr(0, text.find('\x1A'));
}

std::string joinLinesCrLf(const Lines& lines)
{
    std::size_t size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// text_ is declared ahead of end_ and so is moved in first; the clamp then reads the size of the
// stored text, which is what the default of npos becomes.
LineBuffer::LineBuffer(std::string text, std::size_t start, std::size_t stop)
    : text_(std::move(text)), end_(std::min(stop, text_.size()))
{
    const char* const data = text_.data();
    const std::size_t size = end_;
    crLfJoined_ = start == 0 && end_ == text_.size();
    if (start >= size) {
        // Joining no lines gives empty text, so the stored text matches that only when it is empty
        // too.
        crLfJoined_ = text_.empty();
        return;
    }
    // At most a line for each byte, so neither grows past this; room reserved and not used is never touched.
    offsets_.reserve(size - start);
    blocks_.reserve((size - start) / blockLines + 1);
    std::size_t begins[blockLines];
    std::size_t filled = 0;
    while (start < size) {
        begins[filled++] = start;
        if (filled == blockLines) {
            addBlock(begins, filled);
            filled = 0;
        }
        const std::size_t end = nextLineBreak(data, start, size);
        const bool crLf = end + 1 < size && data[end] == '\r' && data[end + 1] == '\n';
        crLfJoined_ = crLfJoined_ && crLf;
        start = end + (crLf ? 2 : 1);
        ++count_;
    }
    if (filled != 0)
        addBlock(begins, filled);
}

void LineBuffer::shrinkToFit()
{
    text_.shrink_to_fit();
    blocks_.shrink_to_fit();
    offsets_.shrink_to_fit();
}

void LineBuffer::addBlock(const std::size_t* begins, std::size_t count)
{
    const std::size_t base = begins[0];
    const std::size_t span = begins[count - 1] - base;
    // Starts ascend, so the last one lies farthest from base and sets the width for the block.
    // With 64 lines of 4 bytes, breaks included, that is 63 * 4 = 252 and one byte does; with 5
    // bytes it is 315 and takes two.
    const std::size_t code = span <= 0xFF ? 0 : span <= 0xFFFF ? 1 : span <= 0xFFFFFFFFu ? 2 : 3;
    // Must come before the resize, while the size of offsets_ is still the place where this
    // block's distances begin.
    blocks_.push_back({base, offsets_.size() << 2 | code});
    const std::size_t width = std::size_t{1} << code;
    const std::size_t at = offsets_.size();
    offsets_.resize(at + count * width);
    unsigned char* const out = offsets_.data() + at;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t offset = begins[k] - base;
        switch (code) {
        case 0: out[k] = static_cast<unsigned char>(offset); break;
        case 1: {
            const auto narrow = static_cast<std::uint16_t>(offset);
            // Blocks of different widths follow one another without padding, so out may not be
            // aligned for a wider type; memcpy copes with that.
            std::memcpy(out + k * width, &narrow, width);
            break;
        }
        case 2: {
            const auto narrow = static_cast<std::uint32_t>(offset);
            std::memcpy(out + k * width, &narrow, width);
            break;
        }
        default: std::memcpy(out + k * width, &offset, width); break;
        }
    }
}

std::string_view LineBuffer::replacedLine(std::size_t index) const
{
    // Expects the line's bit to be set: then its entry exists, and found needs no test against the
    // end.
    const auto found = std::lower_bound(replacedLines_.begin(), replacedLines_.end(), index,
                                        [](const Replaced& line, std::size_t at) { return line.index < at; });
    return std::string_view(replaced_).substr(found->begin, found->size);
}

void LineBuffer::replace(std::size_t index, std::string_view line)
{
    if (replacedBits_.empty())
        replacedBits_.assign((count_ + 63) / 64, 0);
    // The size of replaced_ before the append is where the new bytes start. Bytes of an earlier
    // replacement of the same line stay behind unused.
    const Replaced entry{index, replaced_.size(), line.size()};
    replaced_ += line;
    std::uint64_t& bits = replacedBits_[index >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (index & 63);
    // Lines are mostly replaced in order, each once: then the entry goes at the end.
    if (replacedLines_.empty() || replacedLines_.back().index < index) {
        replacedLines_.push_back(entry);
    } else {
        const auto found = std::lower_bound(replacedLines_.begin(), replacedLines_.end(), index,
                                            [](const Replaced& at, std::size_t wanted) { return at.index < wanted; });
        // A set bit means found is this line's own entry, which now takes the newer text;
        // otherwise found is the place that keeps the list sorted, as the binary searches need.
        if ((bits & bit) != 0)
            *found = entry;
        else
            replacedLines_.insert(found, entry);
    }
    bits |= bit;
}

void LineBuffer::clear()
{
    *this = LineBuffer();
}

bool LineBuffer::endsWithCrLfAsRead(std::size_t index) const
{
    if (!isAsRead(index))
        return false;
    const std::string_view line = lineAsRead(index);
    const auto end = static_cast<std::size_t>(line.data() + line.size() - text_.data());
    return end + 1 < end_ && text_[end] == '\r' && text_[end + 1] == '\n';
}

std::string LineBuffer::textWithReplacedLines() const
{
    std::string text;
    text.reserve(text_.size() + replaced_.size());
    std::size_t copied = 0;  // text_ is in text up to here
    for (const Replaced& line : replacedLines_) {
        const std::string_view asRead = lineAsRead(line.index);
        const auto begin = static_cast<std::size_t>(asRead.data() - text_.data());
        // Starts at the end of the previous replaced line, so that line's break is copied too. The
        // entries must ascend, or begin - copied would wrap.
        text.append(text_, copied, begin - copied);
        text.append(replaced_, line.begin, line.size);
        copied = begin + asRead.size();
    }
    text.append(text_, copied);
    return text;
}

std::vector<std::string_view> LineBuffer::piecesWithReplacedLines() const
{
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * replacedLines_.size() + 1);
    const std::string_view text = text_;
    std::size_t copied = 0;  // text is in the pieces up to here
    for (const Replaced& line : replacedLines_) {
        const std::string_view asRead = lineAsRead(line.index);
        const auto begin = static_cast<std::size_t>(asRead.data() - text_.data());
        pieces.push_back(text.substr(copied, begin - copied));
        pieces.push_back(std::string_view(replaced_).substr(line.begin, line.size));
        copied = begin + asRead.size();
    }
    pieces.push_back(text.substr(copied));
    return pieces;
}

Lines LineBuffer::toLines() const
{
    Lines lines;
    lines.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        lines.emplace_back((*this)[i]);
    return lines;
}

std::string joinLineBufferCrLf(const LineBuffer& lines)
{
    // The text of a binary form is made so: then it is its lines joined already, with the replaced ones put in.
    if (lines.isCrLfJoinedAsRead())
        return lines.textWithReplacedLines();
    std::size_t size = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        size += lines[i].size() + 2;
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size();) {
        if (!lines.endsWithCrLfAsRead(i)) {
            text += lines[i++];
            text += "\r\n";
            continue;
        }
        // A run of lines as read, each with its CR LF, stands in the text as it came in one piece.
        const std::size_t first = i;
        // A replaced line ends the run, so both pointers below lie in text_. The + 2 there takes
        // in the last line's CR LF.
        while (i < lines.size() && lines.endsWithCrLfAsRead(i))
            ++i;
        const std::string_view last = lines[i - 1];
        const char* const begin = lines[first].data();
        text.append(begin, static_cast<std::size_t>(last.data() + last.size() + 2 - begin));
    }
    return text;
}

} // namespace quillbox
