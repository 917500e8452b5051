#pragma once

#include "replace/PairReplacer.h"
#include "base/TextLines.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// The line pass of a swap run: every pair in order over every line, letter case ignored, pairs chaining within
// a line. Made once for a run's pairs and used on every list of lines of the run.
class LinePass {
public:
    // Pair k is srcNames[k] -> dstNames[k]. A source still without its destination (srcNames one longer)
    // makes run fail with "List index out of bounds" on any list that holds a line.
    // With Match::WholeWord a source is replaced only where it stands as a whole identifier.
    LinePass(const Lines& srcNames, const Lines& dstNames, Match match = Match::Anywhere);

    // Applies the pairs to every line and returns how many lines now differ from their text before; a line
    // that the pairs bring back to that text is left alone and not counted.
    std::size_t run(Lines& lines);
    std::size_t run(LineBuffer& lines);

private:
    template <typename LineList, typename Store>
    std::size_t runOver(LineList& lines, Store store);
    std::size_t findFirstBytes(std::string_view text, std::size_t begin, std::size_t end);
    bool findKeys(std::string_view text);
    void markFound(std::size_t pair);
    void markMadeKeys(std::size_t pair, std::string_view text);
    // The index in built_ of the line with every pair applied, or -1 when no pair replaced anything.
    int applyPairs(std::string_view line);

    std::vector<PairReplacer> pairs_;
    // For each pair, where relative to the place its new text was put a key of a later pair can start so that
    // it overlaps that text: the only places a replacement can make an occurrence of such a key that was not
    // there before.
    std::vector<std::vector<std::ptrdiff_t>> madeKeysAt_;
    // The bytes, in every letter case, that keys start with. When they are few enough to be looked for many
    // at a time, each of them also stands sixteen times over in startVectors_, for so many (wideCount_) bytes.
    std::array<bool, 256> firstBytes_{};
    static constexpr std::size_t maxWide = 8;
    alignas(16) unsigned char startVectors_[maxWide][16] = {};
    std::size_t wideCount_ = 0;
    // For each pair of bytes, the list of the keys that start with them, letter case ignored: list n is
    // startKeys_[listBegin_[n]] up to startKeys_[listBegin_[n + 1]], in pair order; list 0 is empty.
    std::vector<std::uint16_t> listOfStart_;
    std::vector<std::uint32_t> listBegin_;
    std::vector<std::uint32_t> startKeys_;
    // For each pair, whether its key may occur in the line being worked on; and every place in the line as it
    // came where a key stands, in order.
    std::vector<unsigned char> found_;
    struct Occurrence {
        std::size_t pair;
        std::size_t at;
    };
    std::vector<Occurrence> occurrences_;
    std::vector<std::size_t> starts_;
    std::vector<std::size_t> firstBytesAt_;  // as many as findFirstBytes looks at in one go
    std::vector<std::uint32_t> foundList_;
    bool halfMadePair_;
    std::array<std::string, 2> built_;
    std::vector<std::size_t> insertedAt_;
};

} // namespace quillbox
