#include "TextLines.h"

#include <algorithm>

namespace quillbox {

Lines splitLines(std::string_view text)
{
    Lines lines;
    std::size_t start = 0;
    const std::size_t size = text.size();
    while (start < size) {
        std::size_t end = start;
        while (end < size && text[end] != '\r' && text[end] != '\n')
            ++end;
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

LineBuffer::LineBuffer(std::string text, std::size_t start) : text_(std::move(text))
{
    const std::string_view bytes = text_;
    const std::size_t size = bytes.size();
    std::size_t nextCr = bytes.find('\r', start);
    std::size_t nextLf = bytes.find('\n', start);
    while (start < size) {
        // The next CR and the next LF are each searched for again only once the line start has passed them,
        // so that a text with only one kind of break is not searched to its end for the other at every line.
        if (nextCr < start)
            nextCr = bytes.find('\r', start);
        if (nextLf < start)
            nextLf = bytes.find('\n', start);
        const std::size_t end = std::min({nextCr, nextLf, size});
        lines_.push_back({start, end - start});
        start = end + (end + 1 < size && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
    }
}

void LineBuffer::replace(std::size_t index, std::string_view line)
{
    if (isAsRead(index))
        replacedAsRead_.push_back({index, lines_[index]});
    lines_[index] = {text_.size() + replaced_.size(), line.size()};
    replaced_ += line;
}

void LineBuffer::clear()
{
    text_.clear();
    replaced_.clear();
    lines_.clear();
    replacedAsRead_.clear();
}

bool LineBuffer::endsWithCrLfAsRead(std::size_t index) const
{
    const Span& line = lines_[index];
    const std::size_t end = line.begin + line.size;
    return line.begin < text_.size() && end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n';
}

std::string LineBuffer::textWithReplacedLines() const
{
    if (replacedAsRead_.empty())
        return text_;
    // The line pass replaces lines first to last; any other order is put in that one.
    const auto byIndex = [](const Replaced& a, const Replaced& b) { return a.index < b.index; };
    std::vector<Replaced> sorted;
    const std::vector<Replaced>* replaced = &replacedAsRead_;
    if (!std::is_sorted(replacedAsRead_.begin(), replacedAsRead_.end(), byIndex)) {
        sorted = replacedAsRead_;
        std::sort(sorted.begin(), sorted.end(), byIndex);
        replaced = &sorted;
    }
    std::size_t size = text_.size();
    for (const Replaced& r : *replaced)
        size = size - r.asRead.size + lines_[r.index].size;
    std::string text;
    text.reserve(size);
    std::size_t from = 0;
    for (const Replaced& r : *replaced) {
        text.append(text_, from, r.asRead.begin - from);
        text += (*this)[r.index];
        from = r.asRead.begin + r.asRead.size;
    }
    text.append(text_, from);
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
