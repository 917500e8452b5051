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
    for (; size - k >= 16; k += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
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

LineBuffer::LineBuffer(std::string text, std::size_t start, std::size_t stop)
    : text_(std::move(text)), start_(start), end_(std::min(stop, text_.size()))
{
    const char* const data = text_.data();
    const std::size_t size = end_;
    while (start < size) {
        const std::size_t end = nextLineBreak(data, start, size);
        lines_.push_back({start, end - start});
        start = end + (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n' ? 2 : 1);
    }
}

void LineBuffer::replace(std::size_t index, std::string_view line)
{
    lines_[index] = {text_.size() + replaced_.size(), line.size()};
    replaced_ += line;
}

void LineBuffer::clear()
{
    text_.clear();
    replaced_.clear();
    lines_.clear();
    start_ = 0;
    end_ = 0;
}

bool LineBuffer::endsWithCrLfAsRead(std::size_t index) const
{
    const Span& line = lines_[index];
    const std::size_t end = line.begin + line.size;
    return line.begin < text_.size() && end + 1 < end_ && text_[end] == '\r' && text_[end + 1] == '\n';
}

std::string LineBuffer::textWithReplacedLines() const
{
    const char* const data = text_.data();
    const std::size_t size = end_;
    const auto breakLength = [&](std::size_t end) -> std::size_t {
        if (end == size)
            return 0;
        return data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1;
    };
    std::string text;
    text.reserve(text_.size() + replaced_.size());
    std::size_t copied = 0;        // text_ is in text up to here
    std::size_t replacedEnd = 0;  // where the last replaced line ended as read
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (isAsRead(i))
            continue;
        // A replaced line began as read after the end of the line before it and that line's break.
        std::size_t begin = start_;
        if (i > 0) {
            const std::size_t before = isAsRead(i - 1) ? lines_[i - 1].begin + lines_[i - 1].size : replacedEnd;
            begin = before + breakLength(before);
        }
        replacedEnd = nextLineBreak(data, begin, size);
        text.append(text_, copied, begin - copied);
        text += (*this)[i];
        copied = replacedEnd;
    }
    text.append(text_, copied);
    return text;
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
        while (i < lines.size() && lines.endsWithCrLfAsRead(i))
            ++i;
        const std::string_view last = lines[i - 1];
        const char* const begin = lines[first].data();
        text.append(begin, static_cast<std::size_t>(last.data() + last.size() + 2 - begin));
    }
    return text;
}

} // namespace quillbox
