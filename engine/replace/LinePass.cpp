#include "replace/LinePass.h"

#include "base/AnsiCase.h"
#include "base/Error.h"

#include <algorithm>
#include <bit>
#include <map>
#include <span>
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

#ifdef QUILLBOX_LINEPASS_SSE2
// Calls found(i) for every position i from begin up to end of bytes (at least sixteen of them before end) that
// holds one of the bytes of wanted, each given sixteen times over; sixteen bytes are compared with all of them
// at once.
template <std::size_t Count, typename Found>
void forEachWanted(const unsigned char* bytes, std::size_t begin, std::size_t end, const unsigned char (*wanted)[16],
                   Found found)
{
    __m128i vectors[Count];
    for (std::size_t s = 0; s < Count; ++s)
        vectors[s] = _mm_load_si128(reinterpret_cast<const __m128i*>(wanted[s]));
    const auto maskAt = [&](std::size_t at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        __m128i hits = _mm_cmpeq_epi8(chunk, vectors[0]);
        for (std::size_t s = 1; s < Count; ++s)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, vectors[s]));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    const auto foundAll = [&](std::size_t base, unsigned mask) {
        for (; mask != 0; mask &= mask - 1)
            found(base + static_cast<std::size_t>(std::countr_zero(mask)));
    };
    std::size_t base = begin;
    for (; end - base >= 16; base += 16)
        foundAll(base, maskAt(base));
    // The last sixteen bytes, without those already looked at or before begin.
    if (base < end) {
        const std::size_t seen = 16 - (end - base);
        foundAll(end - 16, maskAt(end - 16) >> seen << seen);
    }
}
#endif

} // namespace

LinePass::LinePass(const Lines& srcNames, const Lines& dstNames, Match match)
    : halfMadePair_(srcNames.size() > dstNames.size())
{
    // The keys by their lowered first two bytes, each list in pair order; a key of one byte is in the list of
    // every pair of bytes that it starts.
    std::map<unsigned, std::vector<std::uint32_t>> keysByStart;
    for (std::size_t k = 0; k < srcNames.size() && k < dstNames.size(); ++k) {
        const std::string& key = pairs_.emplace_back(srcNames[k], dstNames[k], match).key();
        if (key.empty())
            continue;  // found nowhere
        const unsigned first = static_cast<unsigned char>(key[0]);
        for (unsigned second = 0; second < 256; ++second) {
            const bool lowered = ansiLowerTable[second] == second;
            if (key.size() == 1 ? lowered : second == static_cast<unsigned char>(key[1]))
                keysByStart[first << 8 | second].push_back(static_cast<std::uint32_t>(k));
        }
        for (const unsigned byte : casesOf(key[0]))
            firstBytes_[byte] = true;
    }
    std::vector<unsigned char> startBytes;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (firstBytes_[byte])
            startBytes.push_back(static_cast<unsigned char>(byte));
    }
    if (!startBytes.empty() && startBytes.size() <= maxWide) {
        wideCount_ = startBytes.size() <= 2 ? 2 : startBytes.size() <= 4 ? 4 : maxWide;
        // The bytes beyond those that start keys repeat the first one.
        for (std::size_t s = 0; s < wideCount_; ++s)
            std::fill(std::begin(startVectors_[s]), std::end(startVectors_[s]), startBytes[s < startBytes.size() ? s : 0]);
    }
    listOfStart_.assign(256 * 256, 0);
    listBegin_ = {0, 0};  // list 0 is empty: no key starts so
    for (const auto& [start, keys] : keysByStart) {
        const auto list = static_cast<std::uint16_t>(listBegin_.size() - 1);
        for (const unsigned first : casesOf(static_cast<char>(start >> 8))) {
            for (const unsigned second : casesOf(static_cast<char>(start & 0xFF)))
                listOfStart_[first << 8 | second] = list;
        }
        startKeys_.insert(startKeys_.end(), keys.begin(), keys.end());
        listBegin_.push_back(static_cast<std::uint32_t>(startKeys_.size()));
    }

    madeKeysAt_.resize(pairs_.size());
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        if (pairs_[k].key().empty())
            continue;  // replaces nothing, so makes nothing
        std::vector<std::ptrdiff_t>& offsets = madeKeysAt_[k];
        for (std::size_t later = k + 1; later < pairs_.size(); ++later) {
            const std::string& key = pairs_[later].key();
            if (!key.empty()) {
                for (const std::ptrdiff_t offset : overlapOffsets(key, pairs_[k].loweredNewText()))
                    offsets.push_back(offset);
            }
        }
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    }
    found_.resize(pairs_.size());
    firstBytesAt_.resize(1024);
}

// Puts in firstBytesAt_ every position from begin up to end of text that holds a byte that keys start with, in
// order, and returns how many there are. The positions are written without growing the list on the way, so that
// nothing but the scan stays in the loop.
std::size_t LinePass::findFirstBytes(std::string_view text, std::size_t begin, std::size_t end)
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t* const first = firstBytesAt_.data();
    std::size_t* next = first;
    const auto add = [&next](std::size_t i) { *next++ = i; };
#ifdef QUILLBOX_LINEPASS_SSE2
    if (end >= 16 && wideCount_ != 0) {
        switch (wideCount_) {
        case 2: forEachWanted<2>(bytes, begin, end, startVectors_, add); break;
        case 4: forEachWanted<4>(bytes, begin, end, startVectors_, add); break;
        default: forEachWanted<maxWide>(bytes, begin, end, startVectors_, add); break;
        }
        return static_cast<std::size_t>(next - first);
    }
#endif
    for (std::size_t i = begin; i < end; ++i) {
        if (firstBytes_[bytes[i]])
            add(i);
    }
    return static_cast<std::size_t>(next - first);
}

void LinePass::markFound(std::size_t pair)
{
    found_[pair] = 1;
    foundList_.push_back(static_cast<std::uint32_t>(pair));
}

// Marks the pairs whose key occurs in the text, letter case ignored, and tells whether there is any. One pass
// over the text does it for all pairs at once, without lowering it: only where a key's first two bytes stand
// are keys compared, and only those that start with them.
bool LinePass::findKeys(std::string_view text)
{
    for (const auto pair : foundList_)
        found_[pair] = 0;
    foundList_.clear();
    occurrences_.clear();
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    // A long line is looked at a stretch at a time, so that the positions found need no more room than that.
    for (std::size_t begin = 0; begin < text.size(); begin += firstBytesAt_.size()) {
        const std::size_t end = std::min(text.size(), begin + firstBytesAt_.size());
        for (const std::size_t i : std::span(firstBytesAt_.data(), findFirstBytes(text, begin, end))) {
            // Past the last byte a key of one byte can still start, and it is in the list of every second byte.
            const unsigned list
                = listOfStart_[unsigned{bytes[i]} << 8 | (i + 1 < text.size() ? unsigned{bytes[i + 1]} : 0u)];
            for (auto at = listBegin_[list]; at != listBegin_[list + 1]; ++at) {
                const std::uint32_t pair = startKeys_[at];
                if (occursFoldedAt(pairs_[pair].key(), text, i)) {
                    occurrences_.push_back({pair, i});
                    if (!found_[pair])
                        markFound(pair);
                }
            }
        }
    }
    return !foundList_.empty();
}

// Marks the keys of the pairs after pair that text holds at the places where, relative to the new text put in at
// insertedAt_, that pair can make one.
void LinePass::markMadeKeys(std::size_t pair, std::string_view text)
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (const std::size_t inserted : insertedAt_) {
        for (const std::ptrdiff_t offset : madeKeysAt_[pair]) {
            const std::ptrdiff_t signedStart = static_cast<std::ptrdiff_t>(inserted) + offset;
            const auto start = static_cast<std::size_t>(signedStart);
            if (signedStart < 0 || start >= text.size())
                continue;
            const unsigned list
                = listOfStart_[unsigned{bytes[start]} << 8 | (start + 1 < text.size() ? unsigned{bytes[start + 1]} : 0u)];
            for (auto at = listBegin_[list]; at != listBegin_[list + 1]; ++at) {
                const std::uint32_t later = startKeys_[at];
                if (later > pair && !found_[later] && occursFoldedAt(pairs_[later].key(), text, start))
                    markFound(later);
            }
        }
    }
}

int LinePass::applyPairs(std::string_view line)
{
    std::string_view current = line;
    int built = -1;
    // The line before this position is still the line as it came.
    std::size_t unchangedUpTo = line.size();
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        if (!found_[k])
            continue;
        // Where the key stood in the line as it came is where it still stands in front of the changes.
        const std::size_t keySize = pairs_[k].key().size();
        const std::size_t knownBefore = unchangedUpTo >= keySize ? unchangedUpTo - keySize + 1 : 0;
        starts_.clear();
        for (const Occurrence& occurrence : occurrences_) {
            if (occurrence.pair == k && occurrence.at < knownBefore)
                starts_.push_back(occurrence.at);
        }
        const int next = built == 0 ? 1 : 0;
        std::string& out = built_[static_cast<std::size_t>(next)];
        if (!pairs_[k].replaceInto(current, out, insertedAt_, starts_, knownBefore))
            continue;
        built = next;
        current = out;
        unchangedUpTo = std::min(unchangedUpTo, insertedAt_.front());
        // The new text may make keys of later pairs, with what stands before or after it; a key it breaks up
        // stays marked, and its pair then finds nothing.
        markMadeKeys(k, current);
    }
    return built;
}

// Every line of lines through the pairs; store(index, built) keeps a line that changed, built being free to
// take over.
template <typename LineList, typename Store>
std::size_t LinePass::runOver(LineList& lines, Store store)
{
    // The destination of the last source is looked up, and found missing, at the first line.
    if (halfMadePair_ && !lines.empty())
        fail(msg::listIndexOutOfBounds);
    std::size_t changed = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view stored = lines[index];
        // A pair whose key does not occur leaves the line as it is; most lines hold no key at all.
        if (!findKeys(stored))
            continue;
        const int built = applyPairs(stored);
        if (built < 0)
            continue;
        std::string& line = built_[static_cast<std::size_t>(built)];
        if (line != stored) {
            store(index, line);
            ++changed;
        }
    }
    return changed;
}

std::size_t LinePass::run(Lines& lines)
{
    return runOver(lines, [&](std::size_t index, std::string& line) { lines[index].swap(line); });
}

std::size_t LinePass::run(LineBuffer& lines)
{
    return runOver(lines, [&](std::size_t index, const std::string& line) { lines.replace(index, line); });
}

} // namespace quillbox
