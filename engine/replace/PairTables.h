#pragma once

#include "replace/PairReplacer.h"
#include "base/AnsiCase.h"
#include "base/TextLines.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillbox {

// The pairs of a run as the line pass looks them up: the replacers, the keys in one tree (a trie of the lowered
// keys), the bytes keys start with, and for each pair where its new text can make a later key. Built once for a
// run, in time linear in the pairs and their lengths, and only read afterwards, so every line pass of the run
// (one for each thread) shares it.
class PairTables {
public:
    // Pair k is srcNames[k] -> dstNames[k]; a source still without its destination (srcNames one longer) is
    // remembered, for the line pass to fail with.
    PairTables(const Lines& srcNames, const Lines& dstNames, Match match = Match::Anywhere);

    std::size_t size() const { return pairs_.size(); }
    const PairReplacer& pair(std::size_t k) const { return pairs_[k]; }
    bool halfMadePair() const { return halfMadePair_; }

    // Whether a key starts with this byte, in any letter case.
    bool startsKey(unsigned char byte) const { return firstBytes_[byte]; }
    // The bytes keys start with, each sixteen times over, when they are few enough to be looked for many at a
    // time (startVectorCount() of them, 2, 4 or 8; 0 when they are more).
    static constexpr std::size_t maxStartVectors = 8;
    std::size_t startVectorCount() const { return startVectorCount_; }
    const unsigned char (*startVectors() const)[16] { return startVectors_; }

    // Calls found(pair) for every pair whose key stands in text at position at, letter case ignored: shorter
    // keys first, pairs of the same key in pair order.
    template <typename Found>
    void forEachKeyAt(std::string_view text, std::size_t at, Found found) const
    {
        const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
        if (hasOneByteKeys_) {
            if (const std::uint32_t first = rootChildren_[bytes[at]]; first != noNode)
                reportEnding(first, found);
        }
        if (at + 1 == text.size())
            return;
        std::uint32_t node = secondChildren_[std::size_t{bytes[at]} << 8 | bytes[at + 1]];
        for (std::size_t i = at + 2; node != noNode; ++i) {
            const Node& here = nodes_[node];
            if (here.onlyEnd != node && here.onlyEnd != noNode) {
                // One key lies below: the rest of it is compared at once.
                const Node& end = nodes_[here.onlyEnd];
                const std::string& key = pairs_[terminals_[end.terminals]].key();
                if (occursFoldedAt(std::string_view(key).substr(i - at), text, i))
                    reportEnding(here.onlyEnd, found);
                return;
            }
            reportEnding(node, found);
            if (i == text.size() || here.hasChildren == 0)
                return;
            node = child(node, ansiLowerTable[bytes[i]]);
        }
    }

    // Calls found(pair) for every place in text where a pair's key stands, letter case ignored: all the keys
    // of a run looked for in one pass over the text.
    template <typename Found>
    void forEachKeyIn(std::string_view text, Found found) const
    {
        const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (firstBytes_[bytes[at]])
                forEachKeyAt(text, at, found);
        }
    }

    // For each pair, where relative to the place its new text was put a key of a later pair can start so that
    // it overlaps that text (or, for an empty new text, spans the place): the only places a replacement can make
    // an occurrence of such a key that was not there before. Some of the places may make none.
    std::span<const std::ptrdiff_t> madeKeysAt(std::size_t pair) const
    {
        return std::span(madeKeysAt_).subspan(madeBegin_[pair], madeBegin_[pair + 1] - madeBegin_[pair]);
    }

private:
    static constexpr std::uint32_t noNode = 0xFFFFFFFFu;
    struct Node {
        std::uint32_t terminals;      // its pairs are terminals_[terminals] up to the next node's
        std::uint32_t maxPair;        // the largest pair of a key through this node, plus one
        std::uint32_t maxEndingPair;  // the largest pair of a key ending here, plus one; 0 for none
        std::uint32_t hasChildren;
        std::uint32_t onlyEnd;        // where the only key at or below this node ends; noNode for several
    };
    template <typename Found>
    void reportEnding(std::uint32_t node, Found& found) const
    {
        for (std::uint32_t t = nodes_[node].terminals; t != nodes_[node + 1].terminals; ++t)
            found(terminals_[t]);
    }
    struct Edge {
        std::uint64_t key;  // parent << 8 | byte; emptyEdge where none
        std::uint32_t child;
    };
    static constexpr std::uint64_t emptyEdge = ~std::uint64_t{0};

    std::size_t edgeSlot(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> edgeShift_);
    }
    std::uint32_t child(std::uint32_t node, unsigned char byte) const
    {
        const std::uint64_t key = std::uint64_t{node} << 8 | byte;
        for (std::size_t slot = edgeSlot(key);; slot = (slot + 1) & (edges_.size() - 1)) {
            if (edges_[slot].key == key)
                return edges_[slot].child;
            if (edges_[slot].key == emptyEdge)
                return noNode;
        }
    }
    struct TrieDraft;
    void buildTree();
    TrieDraft addKeysToTrie();
    void groupTerminals(TrieDraft& draft);
    static void markOnlyEnds(TrieDraft& draft);
    void indexFirstTwoLevels(const TrieDraft& draft);
    void fillEdges(const TrieDraft& draft);
    void buildMadeKeys();

    std::vector<PairReplacer> pairs_;
    bool halfMadePair_;
    std::array<bool, 256> firstBytes_{};
    alignas(16) unsigned char startVectors_[maxStartVectors][16] = {};
    std::size_t startVectorCount_ = 0;

    // The trie of the lowered keys: node 0 is the root. Its children are found by their byte in any letter case
    // in rootChildren_, theirs by the first two bytes in any letter case in secondChildren_, the others' by the
    // lowered byte through edges_, a table of open addressing.
    std::array<std::uint32_t, 256> rootChildren_{};
    std::vector<std::uint32_t> secondChildren_;
    bool hasOneByteKeys_ = false;
    std::vector<Node> nodes_;  // one more than there are, for the end of the last one's terminals
    std::vector<std::uint32_t> terminals_;
    std::vector<Edge> edges_;
    int edgeShift_ = 64;

    std::vector<std::ptrdiff_t> madeKeysAt_;
    std::vector<std::size_t> madeBegin_;
};

} // namespace quillbox
