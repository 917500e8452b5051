/*
 * Replaces through the shared scan, searching the text itself or, with case ignored, a lowered
 * copy with the same positions.
 */
#include "replace/ReplaceAll.h"

#include "base/AnsiCase.h"
#include "replace/ReplaceScan.h"

namespace quillbox {

using replace_scan::appendReplaced;

std::string ReplaceAll(std::string_view findText, std::string_view newText, std::string_view text,
                       bool matchCase, Match match)
{
    std::string result;
    const bool found = matchCase ? appendReplaced(findText, newText, text, text, result, {}, nullptr, match)
                                 : appendReplaced(ansiLower(findText), newText, text, ansiLower(text), result, {},
                                                  nullptr, match);
    // The flag decides, not an empty result: replacing "a" by nothing in "a" must give an empty
    // text.
    return found ? result : std::string(text);
}

} // namespace quillbox
