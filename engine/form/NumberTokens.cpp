/*
 * Scales decimal text to ten-thousandths in unsigned integers, checking each step against the
 * bound for the sign, so that no value is rounded.
 */
#include "form/NumberTokens.h"

namespace quillbox::form {

std::optional<std::int64_t> currencyValue(std::string_view number)
{
    const bool negative = !number.empty() && number[0] == '-';
    std::size_t k = negative ? 1 : 0;
    std::uint64_t value = 0;
    int decimals = -1;  // digits after the point, once there is one
    bool digits = false;
    const std::uint64_t limit = negative ? 0x8000000000000000u : 0x7FFFFFFFFFFFFFFFu;
    for (; k < number.size(); ++k) {
        const char c = number[k];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (!isDigit(c))
            return std::nullopt;
        digits = true;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Further decimals pass only as zeros: 1.23450 gives 12345, 1.23456 gives nothing.
        if (decimals >= 4) {
            if (digit != 0)
                return std::nullopt;
            continue;
        }
        // Tested before multiplying, since the product itself could wrap.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        if (decimals >= 0)
            ++decimals;
    }
    // Supplies the decimals not written: 1.5 arrives as 15 and leaves as 15000.
    for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
        if (value > limit / 10)
            return std::nullopt;
        value *= 10;
    }
    if (!digits)
        return std::nullopt;
    // Negated while unsigned, as a magnitude of 2^63 has no positive signed counterpart.
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

} // namespace quillbox::form
