#pragma once

#include <string>
#include <string_view>

namespace quillbox {

// Where an occurrence of the text looked for counts. Anywhere is the plain replace-all; WholeWord counts it only
// where it stands as a whole identifier: the bytes just before and after it are not letters, digits, "_" or
// bytes of 128 and above (so TButton is replaced in "TButton;" but not in "TButtonStyle" or "MyTButton").
enum class Match { Anywhere, WholeWord };

// Text with every occurrence of findText replaced by newText, found left to right without overlap; with
// matchCase false, letters are compared through the Windows-ANSI lower-casing.
std::string ReplaceAll(std::string_view findText, std::string_view newText, std::string_view text,
                       bool matchCase, Match match = Match::Anywhere);

} // namespace quillbox
