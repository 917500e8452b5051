#pragma once

// The ordered source -> destination pairs of a swap and their display lines. Pair k is SrcNames[k] ->
// DstNames[k]; while a pair waits for its destination SrcNames holds one entry more, and that pair is the last.
// Refusals are plain messages through Dialogs and change nothing.

#include "Dialogs.h"
#include "NextEffect.h"
#include "base/TextLines.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

// The display line of a pair: Src followed by 120 blanks, cut to 255 bytes, then Dest inserted in front of
// byte position Column (from 1; appended when the text is shorter), cut to 255 bytes again. Trailing blanks
// are part of the line.
std::string FormatPairLine(std::string_view destination, std::string_view source, int column);

// The column of the destination in every display line.
inline constexpr int pairLineColumn = 24;

// The preset pairs: entry i of the first table becomes entry i of the second.
extern const std::array<std::string_view, 10> PresetOldNames;
extern const std::array<std::string_view, 10> PresetNewNames;

class PairList {
public:
    const Lines& SrcNames() const { return srcNames_; }
    const Lines& DstNames() const { return dstNames_; }
    // One line per source; line k shows pair k, the source alone while it waits for its destination.
    const Lines& displayLines() const { return lines_; }

    // The selected display line, or -1; selecting anything outside the list selects nothing.
    int selectedLine() const { return selected_; }
    void selectLine(int index);

    // Whether the last source still waits for its destination.
    bool pending() const { return srcNames_.size() > dstNames_.size(); }

    // The operations of the pairs page. catalogueEntry is the catalogue's selected entry (nothing when none).
    NextEffect addSource(const std::optional<std::string>& catalogueEntry, Dialogs& dialogs);
    NextEffect addDest(const std::optional<std::string>& catalogueEntry, Dialogs& dialogs);
    NextEffect preset(Dialogs& dialogs);
    NextEffect remove(Dialogs& dialogs);

private:
    Lines srcNames_;
    Lines dstNames_;
    Lines lines_;
    int selected_ = -1;
};

} // namespace quillbox
