#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox {

// The first bytes of a binary form file: those of its resource header.
inline constexpr std::string_view binaryFormMark{"\xFF\x0A\x00", 3};

// The first word of a text form: after an optional UTF-8 byte order mark and blanks (bytes 1 to 32, as the text
// reader skips them), the name that starts there; empty when no name starts there. A word that runs to the end of
// bytes may be cut.
std::string_view firstWordOfText(std::string_view bytes);

// Whether word is one of those a text form starts with: "object", "inherited" or "inline", in any letter case.
bool isTextFormKeyword(std::string_view word);

// A form file is judged by its first bytes before it is read in full, so that a large file that is no form
// costs nothing: it must be a text form (after an optional UTF-8 byte order mark and blanks, the word
// "object", "inherited" or "inline" in any letter case) or a binary one (the resource header's first bytes
// FF 0A 00), else "Invalid stream format". A binary form larger than its header's 32-bit data size can describe
// is refused the same way.
void checkFormFileHead(std::string_view head, std::uint64_t size);

} // namespace quillbox
