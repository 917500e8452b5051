/*
 * Replaces one key in a text by two routes. The in-place route searches a lowered copy whose
 * positions must match the text's, and rebuilds both together. The const route folds letters while
 * comparing and writes to buffers of the caller. Both leave which occurrences count to the shared
 * scan in forEachReplaced.
 */
#include "replace/PairReplacer.h"

#include "base/AnsiCase.h"
#include "replace/ReplaceScan.h"

namespace quillbox {

using replace_scan::appendReplaced;
using replace_scan::forEachReplaced;

PairReplacer::PairReplacer(std::string_view findText, std::string_view newText, Match match)
    : key_(ansiLower(findText)), newText_(newText), loweredNewText_(ansiLower(newText)), match_(match)
{
}

bool PairReplacer::replaceIn(std::string& text)
{
    // Tested before lowering, so a text too short to hold the key costs no lowered copy.
    if (key_.empty() || key_.size() > text.size())
        return false;
    ansiLowerInto(text, lowered_);
    return replaceIn(text, lowered_);
}

bool PairReplacer::replaceIn(std::string& text, std::string& lowered)
{
    built_.clear();
    builtLowered_.clear();
    if (!appendReplaced(key_, newText_, text, lowered, built_, loweredNewText_, &builtLowered_, match_))
        return false;
    // The old buffers go to built_ and builtLowered_, whose capacity the next replacement can
    // reuse.
    text.swap(built_);
    lowered.swap(builtLowered_);
    return true;
}

bool PairReplacer::replaceInto(std::string_view text, std::string& out, std::vector<std::size_t>& insertedAt,
                               std::span<const std::size_t> knownStarts, std::size_t knownBefore) const
{
    if (key_.empty() || key_.size() > text.size())
        return false;
    // The text is searched as it stands, letters folded as they are compared, so no lowered copy is made.
    std::size_t from = 0;
    bool found = false;
    auto known = knownStarts.begin();
    const auto findFrom = [&](std::size_t at) {
        // The scan asks for places in rising order, so known only moves forward. With knownStarts
        // 2 and 9 and knownBefore 12, asking from 5 gives 9, while asking from 10 finds the list
        // spent and searches from 12.
        if (at < knownBefore) {
            while (known != knownStarts.end() && *known < at)
                ++known;
            if (known != knownStarts.end())
                return *known;
            at = knownBefore;
        }
        return findFolded(key_, text, at);
    };
    forEachReplaced(key_.size(), newText_, text, match_, findFrom, [&](std::size_t at) {
        if (!found) {
            out.clear();
            insertedAt.clear();
            found = true;
        }
        out.append(text.substr(from, at - from));
        insertedAt.push_back(out.size());
        out.append(newText_);
        from = at + key_.size();
    });
    if (found)
        out.append(text.substr(from));
    return found;
}

} // namespace quillbox
