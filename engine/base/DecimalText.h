#pragma once

// Decimal numbers as text, never through the locale.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillbox {

inline constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal digits, "-" in front of a negative value.
void appendDecimal(std::string& out, std::int64_t value);

// The same digits, written to end just before end, which has room for maxDecimalLength bytes before it; returns
// where they start.
inline constexpr std::size_t maxDecimalLength = 20;
char* decimalBefore(char* end, std::int64_t value);

} // namespace quillbox
