#include "base/DecimalText.h"

#include <cstddef>

namespace quillbox {

char* decimalBefore(char* end, std::int64_t value)
{
    char* p = end;
    const bool negative = value < 0;
    auto magnitude = negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    // Two digits a step: the divisions are most of the cost.
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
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
    if (negative)
        *--p = '-';
    return p;
}

void appendDecimal(std::string& out, std::int64_t value)
{
    char buffer[maxDecimalLength];
    char* const end = buffer + sizeof buffer;
    const char* const start = decimalBefore(end, value);
    out.append(start, static_cast<std::size_t>(end - start));
}

} // namespace quillbox
