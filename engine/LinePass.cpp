#include "LinePass.h"

#include "AnsiCase.h"
#include "Error.h"

#include <algorithm>
#include <bit>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLBOX_LINEPASS_SSE2 1
#endif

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

// The offsets, relative to the start of text newly put in, at which key can start and share at least one byte
// with it, every shared byte agreeing. Where nothing is put in (an empty new text), the key can still be made
// by the text on both sides of the removed one: it starts before that place and ends after it.
std::vector<std::ptrdiff_t> overlapOffsets(std::string_view key, std::string_view inserted)
{
    std::vector<std::ptrdiff_t> offsets;
    const auto keySize = static_cast<std::ptrdiff_t>(key.size());
    const auto insertedSize = static_cast<std::ptrdiff_t>(inserted.size());
    for (std::ptrdiff_t offset = 1 - keySize; offset < std::max<std::ptrdiff_t>(insertedSize, 0); ++offset) {
        bool agrees = true;
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, -offset);
             agrees && i < keySize && offset + i < insertedSize; ++i)
            agrees = key[static_cast<std::size_t>(i)] == inserted[static_cast<std::size_t>(offset + i)];
        if (agrees)
            offsets.push_back(offset);
    }
    return offsets;
}

} // namespace

LinePass::LinePass(const Lines& srcNames, const Lines& dstNames, Match match)
    : halfMadePair_(srcNames.size() > dstNames.size())
{
    for (std::size_t k = 0; k < srcNames.size() && k < dstNames.size(); ++k) {
        const std::string& key = pairs_.emplace_back(srcNames[k], dstNames[k], match).key();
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
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (firstBytes_[byte])
            startBytes_.push_back(static_cast<unsigned char>(byte));
    }

    std::vector<std::uint32_t> order;
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        if (!pairs_[k].key().empty())
            order.push_back(static_cast<std::uint32_t>(k));
    }
    const auto firstOf = [&](std::uint32_t k) { return static_cast<unsigned char>(pairs_[k].key()[0]); };
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return firstOf(a) < firstOf(b); });
    for (const std::uint32_t k : order) {
        const std::string& key = pairs_[k].key();
        keysByFirst_.push_back({k, key.size() > 1 ? unsigned{static_cast<unsigned char>(key[1])} : 256u});
    }
    for (unsigned byte = 0, i = 0; byte <= 256; ++byte) {
        while (i < order.size() && firstOf(order[i]) < byte)
            ++i;
        firstBegin_[byte] = i;
    }

    madeKeys_.resize(pairs_.size());
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        if (pairs_[k].key().empty())
            continue;  // replaces nothing, so makes nothing
        for (std::size_t later = k + 1; later < pairs_.size(); ++later) {
            const std::string& key = pairs_[later].key();
            if (key.empty())
                continue;
            auto offsets = overlapOffsets(key, pairs_[k].loweredNewText());
            if (!offsets.empty())
                madeKeys_[k].push_back({later, std::move(offsets)});
        }
    }
    found_.resize(pairs_.size());
    firstAt_.resize(pairs_.size());
}

// Calls atStart(i) for every position i of text where a key may start: its byte and the next one (or any
// byte, at the end) are, folded, the first two of some key.
template <typename AtStart>
void LinePass::forEachKeyStart(std::string_view text, AtStart atStart) const
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const auto check = [&](std::size_t i) {
        // Past the last byte a key of one byte can still start; its second byte does not matter.
        if (keyStarts_[unsigned{bytes[i]} << 8 | (i + 1 < size ? unsigned{bytes[i + 1]} : 0u)])
            atStart(i);
    };
#ifdef QUILLBOX_LINEPASS_SSE2
    constexpr std::size_t maxSearched = 8;
    if (startBytes_.size() <= maxSearched) {
        // Sixteen bytes at a time against every byte that starts a key, the usual case of a few first letters.
        __m128i searched[maxSearched];
        const std::size_t count = startBytes_.size();
        for (std::size_t s = 0; s < count; ++s)
            searched[s] = _mm_set1_epi8(static_cast<char>(startBytes_[s]));
        const auto startMask = [&](__m128i chunk) {
            __m128i hits = _mm_setzero_si128();
            for (std::size_t s = 0; s < count; ++s)
                hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, searched[s]));
            return static_cast<unsigned>(_mm_movemask_epi8(hits));
        };
        const auto checkAll = [&](std::size_t base, unsigned mask) {
            for (; mask != 0; mask &= mask - 1)
                check(base + static_cast<std::size_t>(std::countr_zero(mask)));
        };
        if (size >= 16) {
            std::size_t base = 0;
            for (; size - base >= 16; base += 16)
                checkAll(base, startMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + base))));
            // The last sixteen bytes, without those already looked at.
            if (base < size) {
                const std::size_t seen = 16 - (size - base);
                checkAll(size - 16, startMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + size - 16)))
                                        >> seen << seen);
            }
            return;
        }
    }
#endif
    for (std::size_t i = 0; i < size; ++i) {
        if (firstBytes_[bytes[i]])
            check(i);
    }
}

void LinePass::markFound(std::size_t pair, std::size_t at)
{
    found_[pair] = 1;
    firstAt_[pair] = at;
    foundList_.push_back(static_cast<std::uint32_t>(pair));
}

// Marks the pairs whose key occurs in the text, letter case ignored, and tells whether there is any. One pass
// over the text does it for all pairs at once, without lowering it: only where a key's first two bytes stand
// are keys compared, and only those that start with that byte.
bool LinePass::findKeys(std::string_view text)
{
    for (const auto pair : foundList_)
        found_[pair] = 0;
    foundList_.clear();
    forEachKeyStart(text, [&](std::size_t i) {
        const unsigned first = ansiLowerTable[static_cast<unsigned char>(text[i])];
        const unsigned second = i + 1 < text.size() ? ansiLowerTable[static_cast<unsigned char>(text[i + 1])] : 256u;
        for (auto at = firstBegin_[first]; at != firstBegin_[first + 1]; ++at) {
            const KeyStart& start = keysByFirst_[at];
            if ((start.second == second || start.second == 256u) && !found_[start.pair]
                && occursFoldedAt(pairs_[start.pair].key(), text, i))
                markFound(start.pair, i);
        }
    });
    return !foundList_.empty();
}

// Whether the key of made.pair stands in text over or next to new text put in at one of insertedAt_.
bool LinePass::madeBy(const MadeKey& made, std::string_view text) const
{
    const std::string& key = pairs_[made.pair].key();
    for (const std::size_t inserted : insertedAt_) {
        for (const std::ptrdiff_t offset : made.offsets) {
            const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(inserted) + offset;
            if (start >= 0 && occursFoldedAt(key, text, static_cast<std::size_t>(start)))
                return true;
        }
    }
    return false;
}

int LinePass::applyPairs(std::string_view line)
{
    std::string_view current = line;
    int built = -1;
    // The line before this position is still the line as it came; a key that starts before it and lies
    // wholly in front of it stands where it stood then.
    std::size_t unchangedUpTo = line.size();
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        if (!found_[k])
            continue;
        const std::size_t keySize = pairs_[k].key().size();
        const std::size_t from = std::min(firstAt_[k], unchangedUpTo >= keySize ? unchangedUpTo - keySize + 1 : 0);
        const int next = built == 0 ? 1 : 0;
        std::string& out = built_[static_cast<std::size_t>(next)];
        if (!pairs_[k].replaceInto(current, out, insertedAt_, from))
            continue;
        built = next;
        current = out;
        unchangedUpTo = std::min(unchangedUpTo, insertedAt_.front());
        // The new text may make keys of later pairs, with what stands before or after it; a key it breaks up
        // stays marked, and its pair then finds nothing.
        for (const MadeKey& made : madeKeys_[k]) {
            // Where it stood in the line as it came is not known: it is looked for from where the line changed.
            if (!found_[made.pair] && madeBy(made, current))
                markFound(made.pair, unchangedUpTo);
        }
    }
    return built;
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
        const int built = applyPairs(stored);
        if (built < 0)
            continue;
        std::string& line = built_[static_cast<std::size_t>(built)];
        if (line != stored) {
            stored.swap(line);
            ++changed;
        }
    }
    return changed;
}

} // namespace quillbox
