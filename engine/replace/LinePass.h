#pragma once

#include "replace/PairTables.h"
#include "base/TextLines.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// The line pass of a swap run: every pair in order over every line, letter case ignored, pairs chaining within
// a line. Made once for a run's pairs (or for each thread, over the pair tables the run shares) and used on
// every list of lines of the run.
class LinePass {
public:
    // Pair k is srcNames[k] -> dstNames[k]. A source still without its destination (srcNames one longer)
    // makes run fail with "List index out of bounds" on any list that holds a line.
    // With Match::WholeWord a source is replaced only where it stands as a whole identifier.
    LinePass(const Lines& srcNames, const Lines& dstNames, Match match = Match::Anywhere);
    // A pass over tables built once for the run; several passes (one a thread) may share them.
    explicit LinePass(std::shared_ptr<const PairTables> tables);

    // Applies the pairs to every line and returns how many lines now differ from their text before; a line
    // that the pairs bring back to that text is left alone and not counted.
    std::size_t run(Lines& lines);
    std::size_t run(LineBuffer& lines);

private:
    template <typename LineList, typename Store>
    std::size_t runOver(LineList& lines, Store store);
    // The pairs applied to the line at index (stored as it is now); whether it changed.
    template <typename Store>
    bool swapLine(std::size_t index, std::string_view stored, Store& store);
    // The same with the keys of the line found already.
    template <typename Store>
    bool swapFound(std::size_t index, std::string_view stored, Store& store);
    std::size_t runOverTextAsRead(LineBuffer& lines);
    std::size_t findFirstBytes(std::string_view text, std::size_t begin, std::size_t end, std::size_t* into);
    bool findKeys(std::string_view text);
    // findKeys a place at a time: what was found is forgotten, then each place in text, in order, where a byte
    // that keys start with stands.
    void startFinding();
    void findKeysAt(std::string_view text, std::size_t at);
    void markFound(std::size_t pair);
    void markMadeKeys(std::size_t pair, std::string_view text);
    // The index in built_ of the line with every pair applied, or -1 when no pair replaced anything.
    int applyPairs(std::string_view line);

    std::shared_ptr<const PairTables> tables_;
    // For each pair, whether its key may occur in the line being worked on, and those pairs in order; every
    // place in the line as it came where a key stands, by pair and place.
    std::vector<unsigned char> found_;
    std::vector<std::uint32_t> foundList_;
    struct Occurrence {
        std::uint32_t pair;
        std::size_t at;
    };
    std::vector<Occurrence> occurrences_;
    std::vector<std::size_t> starts_;
    std::vector<std::size_t> firstBytesAt_;  // as many as findFirstBytes looks at in one go
    std::vector<std::size_t> textFirstBytesAt_;  // the same for a whole text, beside those of its lines
    std::array<std::string, 2> built_;
    std::vector<std::size_t> insertedAt_;
};

} // namespace quillbox
