#pragma once

// A power of five from the generated table, as a big integer between two bounds.

#include "float80/BigUint.h"
#include "float80/ExtendedFloatPowers.h"

#include <cstdint>
#include <iterator>
#include <optional>

namespace quillbox::float80 {

// 5^n as [significand, significand + 1) * factor * 2^exponent: the table's cut power for the step at or below
// n, and the exact power of five for the rest of the way (below 5^27, so in 64 bits).
struct TablePowerOfFive {
    BigUint significand;
    std::uint64_t factor = 1;
    std::int64_t exponent = 0;
};

// Nothing beyond the table's range, which covers all that finite extended values and their digits need.
inline std::optional<TablePowerOfFive> tablePowerOfFive(std::int64_t n)
{
    using namespace floatpowers;
    const std::int64_t stepIndex = n >= 0 ? n / step : -((-n + step - 1) / step);
    const std::int64_t row = stepIndex - firstIndex;
    if (row < 0 || row >= static_cast<std::int64_t>(std::size(table)))
        return std::nullopt;
    const PowerOfFive& entry = table[static_cast<std::size_t>(row)];
    TablePowerOfFive power{BigUint::fromWords(entry.high, entry.middle, entry.low), 1, entry.exponent};
    for (std::int64_t k = stepIndex * step; k < n; ++k)
        power.factor *= 5;
    return power;
}

} // namespace quillbox::float80
