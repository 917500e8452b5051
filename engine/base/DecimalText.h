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

// The magnitude of a value, which for the smallest one has no signed type.
inline constexpr std::uint64_t magnitudeOf(std::int64_t value)
{
    return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
}

// How many digits magnitude has.
inline constexpr std::size_t decimalLength(std::uint64_t magnitude)
{
    for (std::size_t n = 1;; n += 4, magnitude /= 10000) {
        if (magnitude < 10)
            return n;
        if (magnitude < 100)
            return n + 1;
        if (magnitude < 1000)
            return n + 2;
        if (magnitude < 10000)
            return n + 3;
    }
}

// The digits of magnitude, written to end just before end; returns where they start. Two digits a step: the
// divisions are most of the cost.
inline char* digitsBefore(char* end, std::uint64_t magnitude)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    char* p = end;
    while (magnitude >= 100) {
        const auto pair = static_cast<std::size_t>(magnitude % 100);
        magnitude /= 100;
        p -= 2;
        p[0] = pairs[2 * pair];
        p[1] = pairs[2 * pair + 1];
    }
    if (magnitude >= 10) {
        p -= 2;
        p[0] = pairs[2 * magnitude];
        p[1] = pairs[2 * magnitude + 1];
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    return p;
}

} // namespace quillbox
