#pragma once

// Eight bytes at a time: binary blocks, indentation and line breaks are most of a large form's text.

#include <cstdint>
#include <cstring>

namespace quillbox::form {

inline constexpr std::uint64_t eachByte = 0x0101010101010101u;
inline constexpr std::uint64_t highBits = 0x8080808080808080u;

inline std::uint64_t load8(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);  // the platforms we build for are little-endian
    return word;
}

} // namespace quillbox::form
