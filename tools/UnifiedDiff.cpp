#include "UnifiedDiff.h"

#include <algorithm>
#include <vector>

namespace quillbox::cli {

namespace {

constexpr std::size_t context = 3;

// The lines of text, each with its LF when it has one.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return lines;
}

// Lines [oldStart, oldStart + oldCount) of the old text stand where [newStart, newStart + newCount) of the new.
struct Change {
    std::size_t oldStart, oldCount, newStart, newCount;
};

std::vector<Change> changesBetween(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b)
{
    std::vector<Change> changes;
    if (a.size() == b.size()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i])
                continue;
            if (!changes.empty() && changes.back().oldStart + changes.back().oldCount == i) {
                ++changes.back().oldCount;
                ++changes.back().newCount;
            } else {
                changes.push_back({i, 1, i, 1});
            }
        }
        return changes;
    }
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    changes.push_back({head, a.size() - head - tail, head, b.size() - head - tail});
    return changes;
}

void appendLine(char mark, std::string_view line, std::string& out)
{
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

void appendRange(std::size_t start, std::size_t count, std::string& out)
{
    // An empty range is named by the line before it.
    out += std::to_string(count == 0 ? start : start + 1);
    out += ',';
    out += std::to_string(count);
}

// A name as a header line holds it: as it is, or where a tab, a line break or another control byte would end or
// break the line (or a leading quote would start a quoted name), in double quotes with C escapes, as GNU diff
// writes it and patch reads it. Other bytes stay as they are.
void appendHeaderName(std::string_view name, std::string& out)
{
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::none_of(name.begin(), name.end(), control) && !name.starts_with('"')) {
        out.append(name);
        return;
    }
    out += '"';
    for (const char c : name) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (control(c)) {
                const auto byte = static_cast<unsigned char>(c);
                out += '\\';
                out += static_cast<char>('0' + (byte >> 6));
                out += static_cast<char>('0' + ((byte >> 3) & 7));
                out += static_cast<char>('0' + (byte & 7));
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

void appendUnifiedDiff(std::string_view oldName, std::string_view newName, std::string_view before,
                       std::string_view after, std::string& out)
{
    if (before == after)
        return;
    const auto a = linesOf(before);
    const auto b = linesOf(after);
    const auto changes = changesBetween(a, b);
    // A tab ends each name, as patch expects where a name holds blanks.
    out += "--- ";
    appendHeaderName(oldName, out);
    out += "\t\n+++ ";
    appendHeaderName(newName, out);
    out += "\t\n";
    for (std::size_t first = 0; first < changes.size();) {
        // A hunk takes every change that lies within twice the context of the one before it.
        std::size_t last = first;
        while (last + 1 < changes.size()
               && changes[last + 1].oldStart - (changes[last].oldStart + changes[last].oldCount) <= 2 * context)
            ++last;
        const std::size_t lead = std::min(context, changes[first].oldStart);
        const std::size_t oldStart = changes[first].oldStart - lead;
        const std::size_t newStart = changes[first].newStart - lead;
        const std::size_t oldChangeEnd = changes[last].oldStart + changes[last].oldCount;
        const std::size_t oldEnd = std::min(a.size(), oldChangeEnd + context);
        // The context after the last change is the same lines on both sides.
        const std::size_t newEnd = changes[last].newStart + changes[last].newCount + (oldEnd - oldChangeEnd);
        out += "@@ -";
        appendRange(oldStart, oldEnd - oldStart, out);
        out += " +";
        appendRange(newStart, newEnd - newStart, out);
        out += " @@\n";
        std::size_t at = oldStart;
        for (std::size_t k = first; k <= last; ++k) {
            const Change& change = changes[k];
            for (; at < change.oldStart; ++at)
                appendLine(' ', a[at], out);
            for (std::size_t i = 0; i < change.oldCount; ++i)
                appendLine('-', a[change.oldStart + i], out);
            for (std::size_t i = 0; i < change.newCount; ++i)
                appendLine('+', b[change.newStart + i], out);
            at = change.oldStart + change.oldCount;
        }
        for (; at < oldEnd; ++at)
            appendLine(' ', a[at], out);
        first = last + 1;
    }
}

} // namespace quillbox::cli
