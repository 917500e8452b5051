/*
 * Tells UTF-8 text from other text and applies a run's pairs to its lines. Lines of ASCII alone
 * are copied out and handed to the LinePass, while lines with a high byte go through applyPairs,
 * which folds only ASCII letters and refuses a match that would cut a character. Both run
 * overloads then put the two groups back in their places and add up the changed lines. The
 * LinePass must be made from the same pairs, or the two groups would be replaced differently.
 */
#include "replace/Utf8LinePass.h"

#include "base/Error.h"
#include "replace/ReplaceScan.h"

#include <cstdint>
#include <cstring>

namespace quillbox {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool hasHighByte(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// The length of the valid UTF-8 character at the start of text (shortest form, no surrogates, at most
// U+10FFFF); 0 when none starts there.
std::size_t utf8CharacterAt(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    // Only the second byte has limits that depend on the first. After E0 or F0 a lower one would
    // spell a character that has a shorter form, after ED a higher one would be a surrogate, and
    // after F4 it would pass U+10FFFF. So E0 80 80 fails, as 80 is below A0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is compared first, so byte(1) is read only when it lies within the text.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuationByte(text[i]))
            return 0;
    }
    return length;
}

// The position of the first byte from at on with its high bit set (text.size() where none is): thirty-two bytes
// at a time, then eight, as most of a unit or form is ASCII.
std::size_t firstHighByte(std::string_view text, std::size_t at)
{
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    // A block with a high byte ends the loop without moving at, so the narrower loops below find
    // the exact byte within it. Copying with memcpy lets a block start at any alignment.
    for (std::uint64_t words[4]; at + sizeof words <= text.size(); at += sizeof words) {
        std::memcpy(words, text.data() + at, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & highBits) != 0)
            break;
    }
    for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & highBits) != 0)
            break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80)
        ++at;
    return at;
}

// Bytes of 128 and above stay as they are, so multi-byte characters survive and positions match
// the original. Accented letters therefore match only in the same case.
std::string asciiLower(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return lowered;
}

} // namespace

// A byte order mark settles it without looking further. Otherwise one malformed character makes
// the answer false, and so does a text of ASCII alone: "caf" followed by C3 A9 is accepted, "caf"
// followed by a lone E9 is not.
bool isUtf8Text(std::string_view text)
{
    if (text.starts_with(byteOrderMark))
        return true;
    bool high = false;
    for (std::size_t at = 0; at < text.size();) {
        at = firstHighByte(text, at);
        if (at == text.size())
            break;
        const std::size_t length = utf8CharacterAt(text.substr(at));
        if (length == 0)
            return false;
        high = true;
        at += length;
    }
    return high;
}

Utf8LinePass::Utf8LinePass(const Lines& srcNames, const Lines& dstNames, Match match)
    : match_(match), halfMadePair_(srcNames.size() > dstNames.size())
{
    for (std::size_t k = 0; k < srcNames.size() && k < dstNames.size(); ++k) {
        keys_.push_back(asciiLower(srcNames[k]));
        newTexts_.push_back(dstNames[k]);
    }
}

// Each pair works on what the pairs before it left, so with a -> b and b -> c the text "a" ends as
// "c". True means that something was replaced, not that the text differs: a -> b and b -> a bring
// "a" back, which is why the callers compare.
bool Utf8LinePass::applyPairs(std::string_view line, std::string& out)
{
    current_.assign(line);
    bool replaced = false;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        const std::string& key = keys_[k];
        if (key.empty() || key.size() > current_.size())
            continue;
        // Lowered afresh for each pair, since an earlier one may have changed current_.
        lowered_ = asciiLower(current_);
        // A match must neither start on a continuation byte nor stop just before one. A key of the
        // single byte C3 is thus not replaced in C3 A9.
        const auto onBoundaries = [&](std::size_t at) {
            const std::size_t end = at + key.size();
            return !isContinuationByte(current_[at]) && !(end < current_.size() && isContinuationByte(current_[end]));
        };
        const auto findFrom = [&](std::size_t from) {
            std::size_t at = lowered_.find(key, from);
            while (at != std::string::npos && !onBoundaries(at))
                at = lowered_.find(key, at + 1);
            return at;
        };
        built_.clear();
        std::size_t copiedUpTo = 0;
        bool found = false;
        replace_scan::forEachReplaced(key.size(), newTexts_[k], lowered_, match_, findFrom, [&](std::size_t at) {
            built_.append(current_, copiedUpTo, at - copiedUpTo).append(newTexts_[k]);
            copiedUpTo = at + key.size();
            found = true;
        });
        if (!found)
            continue;
        built_.append(current_, copiedUpTo);
        current_.swap(built_);
        replaced = true;
    }
    if (replaced)
        out = current_;
    return replaced;
}

std::size_t Utf8LinePass::run(LinePass& pass, LineBuffer& lines)
{
    // The destination of the last source is looked up, and found missing, at the first line.
    if (halfMadePair_ && !lines.empty())
        fail(msg::listIndexOutOfBounds);
    // The lines of ASCII alone take the line pass, the others this one, each line once; the lines that changed
    // are put back in line order, as the buffer takes them best.
    Lines ascii;
    std::vector<std::size_t> asciiAt;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        if (!hasHighByte(line)) {
            ascii.emplace_back(line);
            asciiAt.push_back(index);
        }
    }
    // The pass changes the copies in ascii and counts them, so the loop below adds only the other
    // lines to the count.
    std::size_t changed = pass.run(ascii);
    std::string out;
    for (std::size_t index = 0, next = 0; index < lines.size(); ++index) {
        if (next < asciiAt.size() && asciiAt[next] == index) {
            if (ascii[next] != lines[index])
                lines.replace(index, ascii[next]);
            ++next;
        } else if (applyPairs(lines[index], out) && out != lines[index]) {
            lines.replace(index, out);
            ++changed;
        }
    }
    return changed;
}

std::size_t Utf8LinePass::run(LinePass& pass, Lines& lines)
{
    // Checked here because the pass fails only on a list that holds a line, and it gets an empty
    // one when no line is ASCII alone.
    if (halfMadePair_ && !lines.empty())
        fail(msg::listIndexOutOfBounds);
    Lines ascii;
    std::vector<std::size_t> asciiAt;
    std::size_t changed = 0;
    std::string out;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (!hasHighByte(lines[index])) {
            ascii.push_back(lines[index]);
            asciiAt.push_back(index);
        } else if (applyPairs(lines[index], out) && out != lines[index]) {
            lines[index] = out;
            ++changed;
        }
    }
    changed += pass.run(ascii);
    // Every copy goes back, changed or not; swapping avoids copying the text again, as ascii is
    // dropped afterwards.
    for (std::size_t k = 0; k < ascii.size(); ++k)
        lines[asciiAt[k]].swap(ascii[k]);
    return changed;
}

} // namespace quillbox
