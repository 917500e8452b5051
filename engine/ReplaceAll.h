#pragma once

#include <string>
#include <string_view>

namespace quillbox {

// Text with every occurrence of findText replaced by newText, found left to right without overlap; with
// matchCase false, letters are compared through the Windows-ANSI lower-casing.
std::string ReplaceAll(std::string_view findText, std::string_view newText, std::string_view text,
                       bool matchCase);

} // namespace quillbox
