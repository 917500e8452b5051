#include "replace/LinePass.h"

#include "base/AnsiCase.h"
#include "base/Error.h"

#include <algorithm>
#include <bit>
#include <span>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLBOX_LINEPASS_SSE2 1
#endif

namespace quillbox {

namespace {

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
    : LinePass(std::make_shared<const PairTables>(srcNames, dstNames, match))
{
}

LinePass::LinePass(std::shared_ptr<const PairTables> tables) : tables_(std::move(tables))
{
    found_.resize(tables_->size());
    firstBytesAt_.resize(1024);
    textFirstBytesAt_.resize(firstBytesAt_.size());
}

// Puts in into (room for firstBytesAt_.size()) every position from begin up to end of text that holds a byte that
// keys start with, in order, and returns how many there are. The positions are written without growing the list
// on the way, so that nothing but the scan stays in the loop.
std::size_t LinePass::findFirstBytes(std::string_view text, std::size_t begin, std::size_t end, std::size_t* into)
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t* const first = into;
    std::size_t* next = first;
    const auto add = [&next](std::size_t i) { *next++ = i; };
#ifdef QUILLBOX_LINEPASS_SSE2
    if (end >= 16 && tables_->startVectorCount() != 0) {
        const auto* const vectors = tables_->startVectors();
        switch (tables_->startVectorCount()) {
        case 2: forEachWanted<2>(bytes, begin, end, vectors, add); break;
        case 4: forEachWanted<4>(bytes, begin, end, vectors, add); break;
        default: forEachWanted<PairTables::maxStartVectors>(bytes, begin, end, vectors, add); break;
        }
        return static_cast<std::size_t>(next - first);
    }
#endif
    for (std::size_t i = begin; i < end; ++i) {
        if (tables_->startsKey(bytes[i]))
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
// over the text does it for all pairs at once, without lowering it: only where a key's first byte stands is the
// tree of keys walked, as far as the text agrees with a key.
bool LinePass::findKeys(std::string_view text)
{
    startFinding();
    // A long line is looked at a stretch at a time, so that the positions found need no more room than that.
    for (std::size_t begin = 0; begin < text.size(); begin += firstBytesAt_.size()) {
        const std::size_t end = std::min(text.size(), begin + firstBytesAt_.size());
        for (const std::size_t i :
             std::span(firstBytesAt_.data(), findFirstBytes(text, begin, end, firstBytesAt_.data())))
            findKeysAt(text, i);
    }
    return !foundList_.empty();
}

void LinePass::startFinding()
{
    for (const auto pair : foundList_)
        found_[pair] = 0;
    foundList_.clear();
    occurrences_.clear();
}

void LinePass::findKeysAt(std::string_view text, std::size_t at)
{
    tables_->forEachKeyAt(text, at, [&](std::uint32_t pair) {
        occurrences_.push_back({pair, at});
        if (!found_[pair])
            markFound(pair);
    });
}

// Marks the keys of the pairs after pair that text holds at the places where, relative to the new text put in at
// insertedAt_, that pair can make one; foundList_ stays in order.
void LinePass::markMadeKeys(std::size_t pair, std::string_view text)
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (const std::size_t inserted : insertedAt_) {
        for (const std::ptrdiff_t offset : tables_->madeKeysAt(pair)) {
            const std::ptrdiff_t signedStart = static_cast<std::ptrdiff_t>(inserted) + offset;
            const auto start = static_cast<std::size_t>(signedStart);
            if (signedStart < 0 || start >= text.size() || !tables_->startsKey(bytes[start]))
                continue;
            tables_->forEachKeyAt(text, start, [&](std::uint32_t later) {
                if (later > pair && !found_[later]) {
                    found_[later] = 1;
                    foundList_.insert(std::upper_bound(foundList_.begin(), foundList_.end(), later), later);
                }
            });
        }
    }
}

int LinePass::applyPairs(std::string_view line)
{
    // The pairs in order, and each pair's places in the order they stand.
    std::sort(foundList_.begin(), foundList_.end());
    std::sort(occurrences_.begin(), occurrences_.end(),
              [](const Occurrence& a, const Occurrence& b) { return a.pair != b.pair ? a.pair < b.pair : a.at < b.at; });
    std::string_view current = line;
    int built = -1;
    // The line before this position is still the line as it came.
    std::size_t unchangedUpTo = line.size();
    std::size_t occurrence = 0;
    // foundList_ grows behind the pair at hand as replacements make later keys.
    for (std::size_t f = 0; f < foundList_.size(); ++f) {
        const std::uint32_t k = foundList_[f];
        const PairReplacer& pair = tables_->pair(k);
        // Where the key stood in the line as it came is where it still stands in front of the changes.
        const std::size_t keySize = pair.key().size();
        const std::size_t knownBefore = unchangedUpTo >= keySize ? unchangedUpTo - keySize + 1 : 0;
        starts_.clear();
        while (occurrence < occurrences_.size() && occurrences_[occurrence].pair < k)
            ++occurrence;
        for (; occurrence < occurrences_.size() && occurrences_[occurrence].pair == k; ++occurrence) {
            if (occurrences_[occurrence].at < knownBefore)
                starts_.push_back(occurrences_[occurrence].at);
        }
        const int next = built == 0 ? 1 : 0;
        std::string& out = built_[static_cast<std::size_t>(next)];
        if (!pair.replaceInto(current, out, insertedAt_, starts_, knownBefore))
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

template <typename Store>
bool LinePass::swapLine(std::size_t index, std::string_view stored, Store& store)
{
    // A pair whose key does not occur leaves the line as it is.
    if (!findKeys(stored))
        return false;
    return swapFound(index, stored, store);
}

template <typename Store>
bool LinePass::swapFound(std::size_t index, std::string_view stored, Store& store)
{
    if (foundList_.empty())
        return false;
    const int built = applyPairs(stored);
    if (built < 0)
        return false;
    std::string& line = built_[static_cast<std::size_t>(built)];
    if (line == stored)
        return false;
    store(index, line);
    return true;
}

// Every line of lines through the pairs; store(index, built) keeps a line that changed, built being free to
// take over.
template <typename LineList, typename Store>
std::size_t LinePass::runOver(LineList& lines, Store store)
{
    // The destination of the last source is looked up, and found missing, at the first line.
    if (tables_->halfMadePair() && !lines.empty())
        fail(msg::listIndexOutOfBounds);
    std::size_t changed = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (swapLine(index, lines[index], store))
            ++changed;
    }
    return changed;
}

// The lines of a buffer none of whose lines is replaced: the keys are looked for in its text as read, in one pass
// over all of it, and only the lines where one stands are taken through the pairs. Most lines hold no key, and
// most of what a line costs is looking at it on its own. From the first place in a line where a key stands in
// the text, every place after it where a key starts is looked at in the line alone, as the pairs look at the
// line: before that place the line holds no key (a key within the line stands in the text too), so its keys are
// found in the one pass. A key found across a line's break only sends that line through the pairs, which find
// it is none there.
std::size_t LinePass::runOverTextAsRead(LineBuffer& lines)
{
    if (tables_->halfMadePair() && !lines.empty())
        fail(msg::listIndexOutOfBounds);
    auto store = [&](std::size_t index, const std::string& line) { lines.replace(index, line); };
    const std::string_view text = std::string_view(lines.textAsRead()).substr(0, lines.linesEnd());
    const std::size_t count = lines.size();
    const auto beginOf = [&](std::size_t index) { return index < count ? lines.lineBegin(index) : text.size(); };
    std::size_t changed = 0;
    std::size_t line = 0;                // the line the scan is in
    std::size_t nextBegin = beginOf(1);  // where the line after it begins
    bool finding = false;                // whether the keys of the line are being found
    std::string_view lineText;           // that line, which begins at lineBegin in the text
    std::size_t lineBegin = 0;
    const auto findInLine = [&](std::size_t i) {
        if (i - lineBegin < lineText.size())  // not in the line's break
            findKeysAt(lineText, i - lineBegin);
    };
    const std::size_t stretch = textFirstBytesAt_.size();
    for (std::size_t begin = lines.linesBegin(); begin < text.size(); begin += stretch) {
        const std::size_t end = std::min(text.size(), begin + stretch);
        const std::size_t found = findFirstBytes(text, begin, end, textFirstBytesAt_.data());
        for (const std::size_t i : std::span(textFirstBytesAt_.data(), found)) {
            if (finding) {
                if (i < nextBegin) {
                    findInLine(i);
                    continue;
                }
                finding = false;
                if (swapFound(line, lineText, store))
                    ++changed;
            }
            bool key = false;
            tables_->forEachKeyAt(text, i, [&key](std::uint32_t) { key = true; });
            if (!key)
                continue;
            while (nextBegin <= i) {
                ++line;
                nextBegin = beginOf(line + 1);
            }
            finding = true;
            lineText = lines[line];
            lineBegin = lines.lineBegin(line);
            startFinding();
            findInLine(i);
        }
    }
    if (finding && swapFound(line, lineText, store))
        ++changed;
    return changed;
}

std::size_t LinePass::run(Lines& lines)
{
    return runOver(lines, [&](std::size_t index, std::string& line) { lines[index].swap(line); });
}

std::size_t LinePass::run(LineBuffer& lines)
{
    if (!lines.anyReplaced())
        return runOverTextAsRead(lines);
    return runOver(lines, [&](std::size_t index, const std::string& line) { lines.replace(index, line); });
}

} // namespace quillbox
