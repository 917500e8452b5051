#pragma once

#include "PairReplacer.h"
#include "TextLines.h"

#include <array>
#include <bitset>
#include <cstddef>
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

private:
    bool findKeys(std::string_view text);

    std::vector<PairReplacer> pairs_;
    std::vector<std::string> keys_;  // the lowered source of each pair
    std::vector<unsigned> keyStartOf_;  // the first two bytes of each key, lowered, as they stand in keyStarts_
    // The bytes and pairs of bytes, in every letter case, that keys start with; a key of one byte marks every
    // pair of bytes that it starts.
    std::array<bool, 256> firstBytes_{};
    std::bitset<256 * 256> keyStarts_;
    std::vector<unsigned char> found_;  // for each pair, whether its key occurs in the text last searched
    bool halfMadePair_;
    std::string line_;
    std::string lowered_;
};

} // namespace quillbox
