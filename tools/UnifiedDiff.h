#pragma once

#include <string>
#include <string_view>

namespace quillbox::cli {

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

} // namespace quillbox::cli
