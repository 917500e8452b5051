#pragma once

#include "base/TextLines.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// Appends to out a unified diff with three lines of context that turns before into after, under the headers
// "--- oldName" and "+++ newName", each name followed by a tab (so that patch takes a name with blanks whole);
// a name holding a tab, a line break or another control byte, or starting with a double quote, is written in
// double quotes with C escapes ("a\tb.pas"), as GNU diff writes it and patch reads it; nothing when the two are
// equal. Lines end at LF and keep every other byte,
// CR included, so the diff applies with patch to a file with any line breaks. Texts of the same number of
// lines, as a swap makes them, are compared line by line; otherwise the lines between the common start and
// end are shown as replaced.
void appendUnifiedDiff(std::string_view oldName, std::string_view newName, std::string_view before,
                       std::string_view after, std::string& out);

// Takes what a diff has put in out so far (and empties it), so that a long diff goes out in parts.
using DiffSpill = std::function<void(std::string& out)>;

// The same for texts given as pieces, each text being its pieces one after another (as LineBuffer's
// piecesWithReplacedLines gives the text with its replaced lines): the same bytes as for the joined texts,
// without joining them. The diff holds no copy of either text, only of a line that runs over pieces. With
// spill, out is handed to it after each hunk once it holds diffPartSize bytes or more, and within a hunk after
// a line once it holds diffPartSizeInHunk bytes or more: a part is whole hunks but where one hunk is larger.
void appendUnifiedDiff(std::string_view oldName, std::string_view newName,
                       const std::vector<std::string_view>& before, const std::vector<std::string_view>& after,
                       std::string& out, const DiffSpill& spill = {});

// Small enough that a part, grown by doubling past it by its last hunk, stays well below glibc's threshold for
// memory of its own (128 KB at first): a larger part, freed, raises that threshold, and the run's texts then
// stay in the threads' arenas.
inline constexpr std::size_t diffPartSize = 16 * 1024;
// Half a part more, so that a part cut within a hunk still fits the room (30 KB) that a string grown by
// doubling to diffPartSize has, for lines of up to some KB.
inline constexpr std::size_t diffPartSizeInHunk = diffPartSize + diffPartSize / 2;

// The diff under name (both headers) that turns the text lines came from into their text with the replaced
// lines (textWithReplacedLines), made from the buffer itself.
void appendLineBufferDiff(std::string_view name, const LineBuffer& lines, std::string& out,
                          const DiffSpill& spill = {});

} // namespace quillbox
