#include "replace/PairTables.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <utility>

namespace quillbox {

namespace {

// The bytes that lower to the given lowered byte: itself, and its capital where it has one.
std::vector<unsigned> casesOf(unsigned char lowered)
{
    std::vector<unsigned> cases;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (ansiLowerTable[byte] == lowered)
            cases.push_back(byte);
    }
    return cases;
}

// How far into a key the table of which later key holds which byte where reaches; a new text is taken to make a
// key that starts further before it whenever some later key is that long.
constexpr std::size_t bytePlaces = 64;

} // namespace

PairTables::PairTables(const Lines& srcNames, const Lines& dstNames, Match match)
    : halfMadePair_(srcNames.size() > dstNames.size())
{
    const std::size_t count = std::min(srcNames.size(), dstNames.size());
    pairs_.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& key = pairs_.emplace_back(srcNames[k], dstNames[k], match).key();
        if (!key.empty()) {
            for (const unsigned byte : casesOf(static_cast<unsigned char>(key[0])))
                firstBytes_[byte] = true;
        }
    }
    std::vector<unsigned char> startBytes;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (firstBytes_[byte])
            startBytes.push_back(static_cast<unsigned char>(byte));
    }
    if (!startBytes.empty() && startBytes.size() <= maxStartVectors) {
        startVectorCount_ = startBytes.size() <= 2 ? 2 : startBytes.size() <= 4 ? 4 : maxStartVectors;
        // The vectors beyond the bytes that start keys repeat the first one.
        for (std::size_t s = 0; s < startVectorCount_; ++s)
            std::fill(std::begin(startVectors_[s]), std::end(startVectors_[s]),
                      startBytes[s < startBytes.size() ? s : 0]);
    }
    buildTree();
    buildMadeKeys();
}

// The trie while it grows: the root's children by byte, the others' by parent << 8 | byte.
struct PairTables::TrieDraft {
    std::array<std::uint32_t, 256> rootChildren;
    std::vector<Node> nodes;
    std::vector<std::uint32_t> parents;
    std::unordered_map<std::uint64_t, std::uint32_t> children;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> endings;  // node, pair
};

void PairTables::buildTree()
{
    TrieDraft draft = addKeysToTrie();
    groupTerminals(draft);
    markOnlyEnds(draft);
    draft.nodes.push_back(Node{static_cast<std::uint32_t>(terminals_.size()), 0, 0, 0, noNode});
    nodes_ = std::move(draft.nodes);
    indexFirstTwoLevels(draft);
    fillEdges(draft);
}

PairTables::TrieDraft PairTables::addKeysToTrie()
{
    TrieDraft draft;
    draft.rootChildren.fill(noNode);
    draft.nodes.assign(1, Node{0, 0, 0, 0, noNode});
    draft.parents.assign(1, noNode);
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        const std::string& key = pairs_[k].key();
        if (key.empty())
            continue;  // found nowhere
        const auto pairMark = static_cast<std::uint32_t>(k + 1);
        std::uint32_t node = 0;
        for (const char c : key) {
            const auto byte = static_cast<unsigned char>(c);
            std::uint32_t* slot = nullptr;
            if (node == 0) {
                slot = &draft.rootChildren[byte];
            } else {
                const auto [found, added] = draft.children.try_emplace(std::uint64_t{node} << 8 | byte, noNode);
                slot = &found->second;
            }
            if (*slot == noNode) {
                draft.nodes[node].hasChildren = 1;
                *slot = static_cast<std::uint32_t>(draft.nodes.size());
                draft.nodes.push_back(Node{0, 0, 0, 0, noNode});
                draft.parents.push_back(node);
            }
            node = *slot;
            draft.nodes[node].maxPair = pairMark;
        }
        draft.nodes[node].maxEndingPair = pairMark;
        hasOneByteKeys_ = hasOneByteKeys_ || key.size() == 1;
        draft.endings.emplace_back(node, static_cast<std::uint32_t>(k));
    }
    return draft;
}

// Each node's pairs together, in pair order.
void PairTables::groupTerminals(TrieDraft& draft)
{
    auto& endings = draft.endings;
    std::stable_sort(endings.begin(), endings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    terminals_.reserve(endings.size());
    std::size_t next = 0;
    for (std::uint32_t node = 0; node < draft.nodes.size(); ++node) {
        draft.nodes[node].terminals = static_cast<std::uint32_t>(terminals_.size());
        for (; next < endings.size() && endings[next].first == node; ++next)
            terminals_.push_back(endings[next].second);
    }
}

// Where the only key below a node ends: children come after their parents, so each node is done before its
// parent.
void PairTables::markOnlyEnds(TrieDraft& draft)
{
    auto& nodes = draft.nodes;
    const auto& parents = draft.parents;
    std::vector<std::uint32_t> endsBelow(nodes.size(), 0);
    std::vector<std::uint32_t> someEnd(nodes.size(), noNode);
    for (std::size_t node = nodes.size(); node-- > 1;) {
        if (nodes[node].maxEndingPair != 0) {
            ++endsBelow[node];
            someEnd[node] = static_cast<std::uint32_t>(node);
        }
        nodes[node].onlyEnd = endsBelow[node] == 1 ? someEnd[node] : noNode;
        endsBelow[parents[node]] += endsBelow[node];
        if (endsBelow[node] != 0)
            someEnd[parents[node]] = someEnd[node];
    }
}

// The first two levels by their bytes in every letter case.
void PairTables::indexFirstTwoLevels(const TrieDraft& draft)
{
    rootChildren_.fill(noNode);
    secondChildren_.assign(256 * 256, noNode);
    for (unsigned first = 0; first < 256; ++first) {
        const std::uint32_t node = draft.rootChildren[ansiLowerTable[first]];
        rootChildren_[first] = node;
        if (node == noNode || nodes_[node].hasChildren == 0)
            continue;
        for (unsigned second = 0; second < 256; ++second) {
            const auto found = draft.children.find(std::uint64_t{node} << 8 | ansiLowerTable[second]);
            if (found != draft.children.end())
                secondChildren_[first << 8 | second] = found->second;
        }
    }
}

// At most half the slots taken, so that a search ends after a few.
void PairTables::fillEdges(const TrieDraft& draft)
{
    const auto& children = draft.children;
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(2 * children.size(), 16));
    edgeShift_ = 64 - std::countr_zero(slots);
    edges_.assign(slots, Edge{emptyEdge, 0});
    for (const auto& [key, child] : children) {
        std::size_t slot = edgeSlot(key);
        while (edges_[slot].key != emptyEdge)
            slot = (slot + 1) & (slots - 1);
        edges_[slot] = {key, child};
    }
}

// A later key can be made by a new text where it starts inside that text and agrees with it up to the text's end
// (found by walking the tree along the new text from each of its bytes), or where it starts before the text
// and holds the text's first byte at the place where the text begins (a table of the last pair holding each byte
// at each place tells). A new text that is empty makes, with what stands on both sides, any key long enough to
// span the place.
void PairTables::buildMadeKeys()
{
    const std::size_t count = pairs_.size();
    // The longest key of the pairs after each pair.
    std::vector<std::size_t> longestAfter(count + 1, 0);
    for (std::size_t k = count; k-- > 0;)
        longestAfter[k] = std::max(longestAfter[k + 1], k + 1 < count ? pairs_[k + 1].key().size() : 0);
    std::size_t longest = 0;
    for (const auto& pair : pairs_)
        longest = std::max(longest, pair.key().size());
    const std::size_t places = std::min(longest, bytePlaces);
    // lastHolding[place * 256 + byte]: the last pair whose key holds byte at place, plus one.
    std::vector<std::uint32_t> lastHolding(places * 256, 0);
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& key = pairs_[k].key();
        for (std::size_t place = 0; place < key.size() && place < places; ++place)
            lastHolding[place * 256 + static_cast<unsigned char>(key[place])] = static_cast<std::uint32_t>(k + 1);
    }

    madeBegin_.assign(count + 1, 0);
    for (std::size_t k = 0; k < count; ++k) {
        madeBegin_[k] = madeKeysAt_.size();
        if (pairs_[k].key().empty() || longestAfter[k] == 0)
            continue;  // replaces nothing, or no later key to make
        const auto later = static_cast<std::uint32_t>(k + 1);  // a pair mark above this is a later pair's
        const std::string& text = pairs_[k].loweredNewText();
        const auto first = text.empty() ? 0u : static_cast<unsigned char>(text[0]);
        for (std::size_t before = longestAfter[k] - 1; before >= 1; --before) {
            if (text.empty() || before >= places || lastHolding[before * 256 + first] > later)
                madeKeysAt_.push_back(-static_cast<std::ptrdiff_t>(before));
        }
        for (std::size_t start = 0; start < text.size(); ++start) {
            std::uint32_t node = rootChildren_[static_cast<unsigned char>(text[start])];  // lowered already
            for (std::size_t i = start + 1; node != noNode; ++i) {
                if (nodes_[node].maxEndingPair > later || (i == text.size() && nodes_[node].maxPair > later)) {
                    madeKeysAt_.push_back(static_cast<std::ptrdiff_t>(start));
                    break;
                }
                if (i == text.size())
                    break;
                node = child(node, static_cast<unsigned char>(text[i]));
            }
        }
    }
    madeBegin_[count] = madeKeysAt_.size();
}

} // namespace quillbox
