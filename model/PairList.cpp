/*
 * Builds source and destination pairs in two steps, the source first and its destination next. The
 * sources, destinations and display lines are parallel lists, with the destinations one short
 * while the last source waits. Until that source gets its destination or is removed, another
 * source and the presets are refused.
 */
#include "PairList.h"

#include "base/SameName.h"

#include <algorithm>

namespace quillbox {
namespace {

constexpr std::size_t maxLineLength = 255;

void cut(std::string& text)
{
    // The test keeps a short text from being padded with null characters by resize.
    if (text.size() > maxLineLength)
        text.resize(maxLineLength);
}

} // namespace

const std::array<std::string_view, 10> PresetOldNames = {
    "TSizeKeeper", "TNoticeBar",   "TLiveCreate",   "TPXMImage",        "THoverButton",
    "TRichEntry",  "TDBRichEntry", "TKemraListBox", "TKemraListHeader", "TKemraTabset",
};

const std::array<std::string_view, 10> PresetNewNames = {
    "TkmSizeKeeper", "TkmNoticeBar",   "TkmLiveCreate", "TkmPXMImage",   "TkmHoverButton",
    "TkmRichEntry",  "TkmDBRichEntry", "TkmListBox",    "TkmListHeader", "TkmTabset",
};

std::string FormatPairLine(std::string_view destination, std::string_view source, int column)
{
    std::string line(source);
    line.append(120, ' ');
    cut(line);
    // Column 24 becomes offset 23, so "TButton" is followed by 16 blanks and then the destination.
    // The lower bound keeps a column below 1 from wrapping to a huge offset, and the upper one
    // keeps insert from throwing.
    const std::size_t at = std::min(static_cast<std::size_t>(std::max(column, 1) - 1), line.size());
    line.insert(at, destination);
    cut(line);
    return line;
}

void PairList::selectLine(int index)
{
    selected_ = index >= 0 && static_cast<std::size_t>(index) < lines_.size() ? index : -1;
}

NextEffect PairList::addSource(const std::optional<std::string>& catalogueEntry, Dialogs& dialogs)
{
    if (!catalogueEntry) {
        dialogs.showPlain("Select a component.");
        return NextEffect::Unchanged;
    }
    if (pending()) {
        dialogs.showPlain("Add Destination.");
        return NextEffect::Unchanged;
    }
    lines_.push_back(*catalogueEntry);
    selected_ = static_cast<int>(lines_.size()) - 1;
    srcNames_.push_back(*catalogueEntry);
    return NextEffect::Unchanged;
}

NextEffect PairList::addDest(const std::optional<std::string>& catalogueEntry, Dialogs& dialogs)
{
    if (!catalogueEntry) {
        dialogs.showPlain("Select a component.");
        return NextEffect::Unchanged;
    }
    if (!pending() || selected_ != static_cast<int>(srcNames_.size()) - 1) {
        dialogs.showPlain("Select Source First.");
        return NextEffect::Unchanged;
    }
    const std::string& name = *catalogueEntry;
    // After this refusal the source keeps waiting, so another destination can be chosen.
    if (isSameName(name, srcNames_.back())) {
        dialogs.showPlain("Source and Destination can't be the same!");
        return NextEffect::Unchanged;
    }
    // The line holds only the source name at this point, which makes it the source text for the
    // formatted pair.
    auto& line = lines_[static_cast<std::size_t>(selected_)];
    line = FormatPairLine(name, line, pairLineColumn);
    selected_ = static_cast<int>(lines_.size()) - 1;
    dstNames_.push_back(name);
    return NextEffect::Enable;
}

NextEffect PairList::preset(Dialogs& dialogs)
{
    if (pending()) {
        dialogs.showPlain("Add Destination.");
        return NextEffect::Unchanged;
    }
    // Pairs are appended without a search for existing ones, so a second call lists them again;
    // the selected line stays as it was.
    for (std::size_t i = 0; i < PresetOldNames.size(); ++i) {
        srcNames_.emplace_back(PresetOldNames[i]);
        dstNames_.emplace_back(PresetNewNames[i]);
        lines_.push_back(FormatPairLine(PresetNewNames[i], PresetOldNames[i], pairLineColumn));
    }
    return NextEffect::Enable;
}

NextEffect PairList::remove(Dialogs& dialogs)
{
    if (selected_ < 0) {
        dialogs.showPlain("Select an item to delete.");
        return NextEffect::Unchanged;
    }
    const auto k = static_cast<std::size_t>(selected_);
    const auto at = [k](Lines& list) { return list.begin() + static_cast<std::ptrdiff_t>(k); };
    srcNames_.erase(at(srcNames_));
    // A waiting source has no destination to erase: with three sources and two destinations, k = 2
    // fails this test. For a smaller k all three lists lose the same index and stay aligned.
    if (k < dstNames_.size())
        dstNames_.erase(at(dstNames_));
    lines_.erase(at(lines_));
    selected_ = -1;
    return lines_.empty() ? NextEffect::Disable : NextEffect::Unchanged;
}

} // namespace quillbox
