#include "base/UnifiedDiff.h"

#include <algorithm>
#include <span>

namespace quillbox {

namespace {

constexpr std::size_t context = 3;

using Pieces = std::span<const std::string_view>;

// The number of lines of a text in pieces: its LFs, and one more for bytes after the last LF.
std::size_t lineCount(Pieces pieces)
{
    std::size_t count = 0;
    char last = '\n';
    for (const std::string_view piece : pieces) {
        count += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        if (!piece.empty())
            last = piece.back();
    }
    return count + (last != '\n' ? 1 : 0);
}

// The lines of a text in pieces read from the first on, each with its LF when it has one. A line within one
// piece is a view into it; a line that runs over pieces is put together, valid until the next read.
class LinesForward {
public:
    explicit LinesForward(Pieces pieces) : pieces_(pieces) {}

    // The next line; empty past the last (a line holds at least its LF or one byte).
    std::string_view next()
    {
        while (piece_ < pieces_.size() && at_ == pieces_[piece_].size()) {
            ++piece_;
            at_ = 0;
        }
        if (piece_ == pieces_.size())
            return {};
        ++index_;
        std::string_view piece = pieces_[piece_];
        std::size_t lf = piece.find('\n', at_);
        if (lf != std::string_view::npos) {
            const std::string_view line = piece.substr(at_, lf + 1 - at_);
            at_ = lf + 1;
            return line;
        }
        joined_.assign(piece.substr(at_));
        at_ = 0;
        for (++piece_; piece_ < pieces_.size(); ++piece_) {
            piece = pieces_[piece_];
            lf = piece.find('\n');
            if (lf != std::string_view::npos) {
                joined_.append(piece.substr(0, lf + 1));
                at_ = lf + 1;
                return joined_;
            }
            joined_.append(piece);
        }
        return joined_;
    }
    // Passes over the lines up to line index (counted from 0), which the next read gives.
    void skipTo(std::size_t index)
    {
        while (index_ < index)
            next();
    }

private:
    Pieces pieces_;
    std::size_t piece_ = 0;
    std::size_t at_ = 0;     // in pieces_[piece_], the first byte not read
    std::size_t index_ = 0;  // the line the next read gives
    std::string joined_;
};

// The same from the last line back.
class LinesBackward {
public:
    explicit LinesBackward(Pieces pieces) : pieces_(pieces), piece_(pieces.size()) {}

    std::string_view previous()
    {
        while (at_ == 0 && piece_ > 0)
            at_ = pieces_[--piece_].size();
        if (at_ == 0)
            return {};
        // The last byte unread ends the line (its LF or not); the line starts after the LF before it.
        std::string_view piece = pieces_[piece_];
        std::size_t lf = at_ >= 2 ? piece.rfind('\n', at_ - 2) : std::string_view::npos;
        if (lf != std::string_view::npos) {
            const std::string_view line = piece.substr(lf + 1, at_ - lf - 1);
            at_ = lf + 1;
            return line;
        }
        joined_.assign(piece.substr(0, at_));
        at_ = 0;
        while (piece_ > 0) {
            piece = pieces_[--piece_];
            lf = piece.rfind('\n');
            if (lf != std::string_view::npos) {
                joined_.insert(0, piece.substr(lf + 1));
                at_ = lf + 1;
                return joined_;
            }
            joined_.insert(0, piece);
        }
        return joined_;
    }

private:
    Pieces pieces_;
    std::size_t piece_;
    std::size_t at_ = 0;  // in pieces_[piece_], the bytes before it are unread
    std::string joined_;
};

// Lines [oldStart, oldStart + oldCount) of the old text stand where [newStart, newStart + newCount) of the new.
struct Change {
    std::size_t oldStart, oldCount, newStart, newCount;
};

std::vector<Change> changesBetween(Pieces a, std::size_t aSize, Pieces b, std::size_t bSize)
{
    std::vector<Change> changes;
    LinesForward aLines(a);
    LinesForward bLines(b);
    if (aSize == bSize) {
        for (std::size_t i = 0; i < aSize; ++i) {
            if (aLines.next() == bLines.next())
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
    while (head < aSize && head < bSize && aLines.next() == bLines.next())
        ++head;
    LinesBackward aBack(a);
    LinesBackward bBack(b);
    std::size_t tail = 0;
    while (tail < aSize - head && tail < bSize - head && aBack.previous() == bBack.previous())
        ++tail;
    changes.push_back({head, aSize - head - tail, head, bSize - head - tail});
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

void appendUnifiedDiff(std::string_view oldName, std::string_view newName,
                       const std::vector<std::string_view>& before, const std::vector<std::string_view>& after,
                       std::string& out, const DiffSpill& spill)
{
    const std::size_t aSize = lineCount(before);
    const std::size_t bSize = lineCount(after);
    const auto changes = changesBetween(before, aSize, after, bSize);
    // Texts of as many lines with no line changed are the same text.
    if (changes.empty())
        return;
    // A tab ends each name, as patch expects where a name holds blanks.
    out += "--- ";
    appendHeaderName(oldName, out);
    out += "\t\n+++ ";
    appendHeaderName(newName, out);
    out += "\t\n";
    // The hunks come in line order, so one reading of each text from the first line on gives their lines; the
    // new text is read along with the old one through the context lines, which the two share.
    LinesForward a(before);
    LinesForward b(after);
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
        const std::size_t oldEnd = std::min(aSize, oldChangeEnd + context);
        // The context after the last change is the same lines on both sides.
        const std::size_t newEnd = changes[last].newStart + changes[last].newCount + (oldEnd - oldChangeEnd);
        out += "@@ -";
        appendRange(oldStart, oldEnd - oldStart, out);
        out += " +";
        appendRange(newStart, newEnd - newStart, out);
        out += " @@\n";
        a.skipTo(oldStart);
        b.skipTo(newStart);
        // A hunk of many lines (the changes of a whole form lie close together) is handed on in parts too, so that
        // out keeps to the room of one part.
        const auto appendHunkLine = [&](char mark, std::string_view line) {
            appendLine(mark, line, out);
            if (spill && out.size() >= diffPartSizeInHunk)
                spill(out);
        };
        const auto appendContext = [&] {
            appendHunkLine(' ', a.next());
            b.next();
        };
        std::size_t at = oldStart;
        for (std::size_t k = first; k <= last; ++k) {
            const Change& change = changes[k];
            for (; at < change.oldStart; ++at)
                appendContext();
            for (std::size_t i = 0; i < change.oldCount; ++i)
                appendHunkLine('-', a.next());
            for (std::size_t i = 0; i < change.newCount; ++i)
                appendHunkLine('+', b.next());
            at = change.oldStart + change.oldCount;
        }
        for (; at < oldEnd; ++at)
            appendContext();
        first = last + 1;
        if (spill && out.size() >= diffPartSize)
            spill(out);
    }
}

void appendUnifiedDiff(std::string_view oldName, std::string_view newName, std::string_view before,
                       std::string_view after, std::string& out)
{
    if (before == after)
        return;
    appendUnifiedDiff(oldName, newName, std::vector<std::string_view>{before}, std::vector<std::string_view>{after},
                      out);
}

void appendLineBufferDiff(std::string_view name, const LineBuffer& lines, std::string& out, const DiffSpill& spill)
{
    appendUnifiedDiff(name, name, std::vector<std::string_view>{lines.textAsRead()}, lines.piecesWithReplacedLines(),
                      out, spill);
}

} // namespace quillbox
