/*
 * Checks the decimal conversions of 64-bit integers against std::to_string over small,
 * near-power-of-ten and extreme values.
 */
#include "base/DecimalText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace quillbox;

namespace {

// The text starts non-empty because appendDecimal has to append; the first character is then cut
// off.
std::string decimalOf(std::int64_t value)
{
    std::string text = "x";
    appendDecimal(text, value);
    return text.substr(1);
}

// Every length of digits, both signs, both ends of the range, and around each power of ten.
TEST(DecimalText, WritesTheDigitsOfEveryValue)
{
    std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int64_t>::min() + 1};
    for (std::int64_t v = -1000; v <= 1000; ++v)
        values.push_back(v);
    // The bound keeps power * 10 within range; the last power tried is 10^17.
    for (std::int64_t power = 10; power <= std::numeric_limits<std::int64_t>::max() / 10; power *= 10)
        for (const std::int64_t near : {power - 1, power, power + 1, 7 * power + 3})
            values.insert(values.end(), {near, -near});
    for (const std::int64_t value : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(decimalOf(value), std::to_string(value));
        char buffer[2 * maxDecimalLength];
        char* const end = buffer + sizeof buffer;
        // The text ends right at end, with no terminator, and its start is returned.
        EXPECT_EQ(std::string(decimalBefore(end, value), end), std::to_string(value));
        // The sign is not counted as a digit.
        const std::string digits = std::to_string(value).substr(value < 0 ? 1 : 0);
        EXPECT_EQ(decimalLength(magnitudeOf(value)), digits.size());
    }
}

} // namespace
