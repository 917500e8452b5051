/*
 * Builds signed decimals backwards from a buffer's end, digits first and then the sign; the
 * longest, -9223372036854775808, fills all 20 bytes of the stack buffer.
 */
#include "base/DecimalText.h"

namespace quillbox {

char* decimalBefore(char* end, std::int64_t value)
{
    char* p = digitsBefore(end, magnitudeOf(value));
    if (value < 0)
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
