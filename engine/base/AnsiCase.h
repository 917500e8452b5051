#pragma once

#include <array>
#include <cstddef>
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

// ansiLower of every byte, for loops that lower byte by byte.
inline constexpr auto ansiLowerTable = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        table[byte] = static_cast<unsigned char>(ansiLower(static_cast<char>(byte)));
    return table;
}();

// Whether the lowered key stands in text at position at, the bytes of text lowered as they are compared.
inline bool occursFoldedAt(std::string_view loweredKey, std::string_view text, std::size_t at)
{
    if (at > text.size() || loweredKey.size() > text.size() - at)
        return false;
    const char* const start = text.data() + at;
    for (std::size_t i = 0; i < loweredKey.size(); ++i) {
        if (ansiLowerTable[static_cast<unsigned char>(start[i])] != static_cast<unsigned char>(loweredKey[i]))
            return false;
    }
    return true;
}

// The first position at or after from where the lowered key stands in text, the bytes of text lowered as they
// are compared; npos when there is none or the key is empty.
std::size_t findFolded(std::string_view loweredKey, std::string_view text, std::size_t from = 0);

} // namespace quillbox
