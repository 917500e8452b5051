#pragma once

#include "replace/ReplaceAll.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// One pair applied to many texts, letter case ignored, with the result of ReplaceAll(findText, newText, text,
// false, match). The key is lowered once, and the working buffers are kept from text to text, so a run over many
// lines allocates next to nothing. Several pairs over one line share its lowered copy, which each replacement
// keeps up to date instead of lowering the line again.
class PairReplacer {
public:
    PairReplacer(std::string_view findText, std::string_view newText, Match match = Match::Anywhere);

    // Replaces every occurrence in text; returns whether there was one (text is untouched otherwise).
    bool replaceIn(std::string& text);

    // The same, where lowered holds the lowered text on entry; on a replacement both are brought up to date.
    bool replaceIn(std::string& text, std::string& lowered);

    // Makes out the text with every occurrence replaced and insertedAt the positions in out where the new text
    // was put; returns false, with both untouched, when there is none. Nothing is lowered beforehand. The
    // caller may know where the key stands: knownStarts, in order, are all the places before knownBefore
    // where it starts (letter case ignored), and only the text from there on is searched.
    bool replaceInto(std::string_view text, std::string& out, std::vector<std::size_t>& insertedAt,
                     std::span<const std::size_t> knownStarts = {}, std::size_t knownBefore = 0) const;

    const std::string& key() const { return key_; }
    const std::string& newText() const { return newText_; }
    const std::string& loweredNewText() const { return loweredNewText_; }

private:
    std::string key_;
    std::string newText_;
    std::string loweredNewText_;
    std::string lowered_;
    std::string built_;
    std::string builtLowered_;
    Match match_;
};

} // namespace quillbox
