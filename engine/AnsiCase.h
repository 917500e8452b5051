#pragma once

#include <string>
#include <string_view>

namespace quillbox {

// The lower-casing of the Windows ANSI character set: A-Z, 0xC0-0xD6 and 0xD8-0xDE move up by 32, every other
// byte stays. Each byte maps to exactly one byte, so positions in a lowered text are those of the original.
constexpr char ansiLower(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    const bool ascii = static_cast<unsigned char>(byte - 'A') < 26;
    const bool accented = static_cast<unsigned char>(byte - 0xC0) < 31 && byte != 0xD7;
    return static_cast<char>(byte + ((ascii || accented) ? 32 : 0));
}

// The text with every byte lowered by ansiLower.
std::string ansiLower(std::string_view text);

// Lowers every byte of text where it stands.
void ansiLowerInPlace(std::string& text);

// Makes out the lowered text, reusing the storage out already has.
void ansiLowerInto(std::string_view text, std::string& out);

} // namespace quillbox
