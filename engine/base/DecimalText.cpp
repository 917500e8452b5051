#include "base/DecimalText.h"

namespace quillbox {

char* decimalBefore(char* end, std::int64_t value)
{
    char* p = end;
    const bool negative = value < 0;
    auto magnitude = negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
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
