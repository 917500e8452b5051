#include "LinePass.h"

#include "AnsiCase.h"
#include "Error.h"

#include <algorithm>
#include <vector>

namespace quillbox {

namespace {

// The bytes that lower to the given lowered byte: itself, and its capital where it has one.
std::vector<unsigned> casesOf(char lowered)
{
    std::vector<unsigned> cases;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (ansiLower(static_cast<char>(byte)) == lowered)
            cases.push_back(byte);
    }
    return cases;
}

// The index in keyStarts_ of a text's lowered first two bytes; a key of one byte stands for any second byte.
unsigned startOf(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return unsigned{static_cast<unsigned char>(ansiLower(text[i]))}; };
    return text.empty() ? 0u : byte(0) << 8 | (text.size() > 1 ? byte(1) : 0u);
}

} // namespace

LinePass::LinePass(const Lines& srcNames, const Lines& dstNames, Match match)
    : halfMadePair_(srcNames.size() > dstNames.size())
{
    for (std::size_t k = 0; k < srcNames.size() && k < dstNames.size(); ++k) {
        pairs_.emplace_back(srcNames[k], dstNames[k], match);
        const std::string& key = keys_.emplace_back(ansiLower(srcNames[k]));
        keyStartOf_.push_back(startOf(key));
        if (key.empty())
            continue;  // found nowhere
        for (const unsigned first : casesOf(key[0])) {
            firstBytes_[first] = true;
            if (key.size() == 1) {
                for (unsigned next = 0; next < 256; ++next)
                    keyStarts_.set(first << 8 | next);
            } else {
                for (const unsigned second : casesOf(key[1]))
                    keyStarts_.set(first << 8 | second);
            }
        }
    }
    found_.resize(pairs_.size());
}

// Marks the pairs whose key occurs in the text, letter case ignored, and tells whether there is any. One pass
// over the text does it for all pairs at once, without lowering it: only where a key's first two bytes stand
// is a key compared.
bool LinePass::findKeys(std::string_view text)
{
    std::fill(found_.begin(), found_.end(), 0);
    bool any = false;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (const unsigned char* p = bytes; p != bytes + size; ++p) {
        if (!firstBytes_[*p])
            continue;
        const auto i = static_cast<std::size_t>(p - bytes);
        // Past the last byte a key of one byte can still start; its second byte does not matter.
        if (!keyStarts_[unsigned{*p} << 8 | (i + 1 < size ? unsigned{p[1]} : 0u)])
            continue;
        const unsigned start = startOf(text.substr(i, 2));
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            const std::string& key = keys_[k];
            if (found_[k] || key.size() > size - i || key.empty())
                continue;
            const bool oneByte = key.size() == 1;
            if (oneByte ? keyStartOf_[k] >> 8 != start >> 8 : keyStartOf_[k] != start)
                continue;
            std::size_t j = oneByte ? 1 : 2;
            while (j < key.size() && ansiLower(text[i + j]) == key[j])
                ++j;
            if (j == key.size()) {
                found_[k] = 1;
                any = true;
            }
        }
    }
    return any;
}

std::size_t LinePass::run(Lines& lines)
{
    // The destination of the last source is looked up, and found missing, at the first line.
    if (halfMadePair_ && !lines.empty())
        fail(msg::listIndexOutOfBounds);
    std::size_t changed = 0;
    for (auto& stored : lines) {
        // A pair whose key does not occur leaves the line as it is; most lines hold no key at all.
        if (!findKeys(stored))
            continue;
        line_ = stored;
        ansiLowerInto(line_, lowered_);
        bool replaced = false;
        for (std::size_t k = 0; k < pairs_.size(); ++k) {
            if (found_[k] && pairs_[k].replaceIn(line_, lowered_)) {
                replaced = true;
                // The inserted text may hold keys of later pairs, or break up their occurrences.
                findKeys(lowered_);
            }
        }
        if (replaced && line_ != stored) {
            stored.swap(line_);
            ++changed;
        }
    }
    return changed;
}

} // namespace quillbox
