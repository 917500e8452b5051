#pragma once

#include "PairReplacer.h"
#include "TextLines.h"

#include <array>
#include <bitset>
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

private:
    // Where, relative to the place new text of one pair was put, a key of a later pair can start so that it
    // overlaps that text: the only places a replacement can make an occurrence of that key that was not there.
    struct MadeKey {
        std::size_t pair;
        std::vector<std::ptrdiff_t> offsets;
    };

    template <typename AtStart>
    void forEachKeyStart(std::string_view text, AtStart atStart) const;
    bool findKeys(std::string_view text);
    void markFound(std::size_t pair, std::size_t at);
    bool madeBy(const MadeKey& made, std::string_view text) const;
    // The index in built_ of the line with every pair applied, or -1 when no pair replaced anything.
    int applyPairs(std::string_view line);

    std::vector<PairReplacer> pairs_;
    std::vector<std::vector<MadeKey>> madeKeys_;  // for each pair, the later keys its new text can make
    // The bytes and pairs of bytes, in every letter case, that keys start with; a key of one byte marks every
    // pair of bytes that it starts. startBytes_ lists the bytes when they are few enough to be looked for
    // many at a time.
    std::array<bool, 256> firstBytes_{};
    std::bitset<256 * 256> keyStarts_;
    std::vector<unsigned char> startBytes_;
    // The pairs by the lowered first byte of their key: those of byte b are keysByFirst_[firstBegin_[b]] up to
    // keysByFirst_[firstBegin_[b + 1]].
    struct KeyStart {
        std::uint32_t pair;
        unsigned second;  // the lowered second byte of the key, or 256 for a key of one byte
    };
    std::array<std::uint32_t, 257> firstBegin_{};
    std::vector<KeyStart> keysByFirst_;
    // For each pair, whether its key may occur in the line being worked on, and if so, where it first stood
    // in the line as it came.
    std::vector<unsigned char> found_;
    std::vector<std::size_t> firstAt_;
    std::vector<std::uint32_t> foundList_;
    bool halfMadePair_;
    std::array<std::string, 2> built_;
    std::vector<std::size_t> insertedAt_;
};

} // namespace quillbox
