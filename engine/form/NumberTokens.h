#pragma once

// The values of the text form's number tokens: integers (decimal or "$" hexadecimal), currency, IEEE floats.

#include "base/Error.h"
#include "form/FormStream.h"
#include "form/HexDigits.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace quillbox::form {

// Messages quote at most a token's first 255 characters.
inline std::string_view quoted(std::string_view token)
{
    return token.substr(0, maxShortString);
}

// Decimal tokens within 64 bits, "$" tokens as a 32-bit pattern.
inline std::int64_t integerValue(std::string_view token)
{
    std::uint64_t value = 0;
    bool valid = token.size() <= maxShortString;
    if (token[0] == '$') {
        valid = valid && token.size() > 1;
        for (std::size_t k = 1; valid && k < token.size(); ++k) {
            value = value * 16 + static_cast<std::uint64_t>(hexValue(token[k]));
            valid = value <= 0xFFFFFFFFu;
        }
        if (!valid)
            fail(msg::invalidInteger, quoted(token));
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    const bool negative = token[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    // Up to 18 digits cannot overflow.
    if (token.size() > first && token.size() - first <= 18) {
        std::int64_t small = 0;
        for (std::size_t k = first; k < token.size(); ++k)
            small = small * 10 + (token[k] - '0');
        return negative ? -small : small;
    }
    valid = valid && token.size() > first;
    const std::uint64_t limit = negative ? 0x8000000000000000u : 0x7FFFFFFFFFFFFFFFu;
    for (std::size_t k = first; valid && k < token.size(); ++k) {
        const auto digit = static_cast<std::uint64_t>(token[k] - '0');
        valid = value <= (limit - digit) / 10;
        value = value * 10 + digit;
    }
    if (!valid)
        fail(msg::invalidInteger, quoted(token));
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

// A currency token without its "c": an exact decimal with at most four significant decimals, in units of
// 1/10000; nothing where it is none.
std::optional<std::int64_t> currencyValue(std::string_view number);

template <typename Float>
std::optional<Float> ieeeValue(std::string_view number)
{
    Float value{};
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec != std::errc() || result.ptr != number.data() + number.size())
        return std::nullopt;
    return value;
}

} // namespace quillbox::form
