#include "float80/ExtendedFloat.h"

#include "float80/PowerOfFive.h"
#include "base/DecimalText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace quillbox {

namespace {

using namespace float80;

constexpr int exponentBias = 16383;
constexpr int maxExponentField = 32767;
// value = significand * 2^(field - bias - 63) for normal values; denormals use the field 1 scale.
constexpr int denormalScale = 1 - exponentBias - 63;

// exactDigits for the common values whose digits fit in 64 bits.
std::optional<std::string> smallDigits(std::uint64_t m, int binaryExponent, int& decimalExponent)
{
    if (binaryExponent >= 0) {
        if (binaryExponent >= std::countl_zero(m))
            return std::nullopt;
        m <<= binaryExponent;
    } else {
        for (int k = 0; k < -binaryExponent; ++k) {
            if (m > UINT64_MAX / 5)
                return std::nullopt;
            m *= 5;
        }
    }
    char buffer[20];
    int n = 0;
    for (; m != 0; m /= 10)
        buffer[19 - n++] = static_cast<char>('0' + m % 10);
    decimalExponent = binaryExponent >= 0 ? n : n + binaryExponent;
    return std::string(buffer + 20 - n, buffer + 20);
}

// Digits kept of a value with more: above the 21 that any rounding of a 64-bit significand looks at.
constexpr std::size_t keptDigits = 30;

// How many low decimal digits to leave off a number of at least minDigits digits, keeping keptDigits.
std::size_t droppedDigits(std::size_t minDigits)
{
    return minDigits > keptDigits ? minDigits - keptDigits : 0;
}

// The decimal digits d1 d2 ... of the finite non-zero value, with value 0.d1d2... * 10^exp: all of them,
// without trailing zeros, or, for a value of more than keptDigits digits, exactly its first keptDigits or
// more. Converting all the digits of an extreme value (thousands of them) would cost milliseconds per value,
// which a hostile form file could multiply by its thousands of values.
std::string exactDigits(std::uint64_t significand, int binaryExponent, int& decimalExponent)
{
    const int zeros = std::countr_zero(significand);
    significand >>= zeros;
    binaryExponent += zeros;
    // log10(2) and log10(5) from below, so that the digit counts are never overestimated.
    constexpr std::size_t log10Of2 = 30102;
    constexpr std::size_t log10Of5 = 69896;
    constexpr std::size_t scale = 100000;
    const auto significandBits = static_cast<std::size_t>(std::bit_width(significand));
    std::string digits;
    std::size_t dropped = 0;
    if (const auto small = smallDigits(significand, binaryExponent, decimalExponent)) {
        digits = *small;
    } else if (binaryExponent >= 0) {
        // floor(m * 2^e / 10^s) = floor(m * 2^(e-s) / 5^s).
        const auto e = static_cast<std::size_t>(binaryExponent);
        dropped = std::min(droppedDigits((significandBits - 1 + e) * log10Of2 / scale + 1), e);
        BigUint n(significand);
        n.shiftLeft(e - dropped);
        n.divPow5(dropped);
        digits = n.toDecimal();
        decimalExponent = static_cast<int>(digits.size() + dropped);
    } else {
        // m * 2^-k = m * 5^k / 10^k: the digits of m * 5^k, with the point moved k places left; and
        // floor(m * 5^k / 10^s) = floor(m * 5^(k-s) / 2^s).
        const auto k = static_cast<std::size_t>(-binaryExponent);
        dropped = std::min(droppedDigits(((significandBits - 1) * log10Of2 + k * log10Of5) / scale + 1), k);
        BigUint n(significand);
        n.mulPow5(k - dropped);
        n.shiftRight(dropped);
        digits = n.toDecimal();
        decimalExponent = static_cast<int>(digits.size() + dropped) + binaryExponent;
    }
    // Zeros at the end of digits that stand for more are no trailing zeros of the value.
    while (dropped == 0 && !digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

// The first keptDigits or keptDigits + 1 digits of m * 2^binaryExponent, as exactDigits gives them for a
// value of more digits: floor(value / 10^s), taken from the power-of-five table at both ends of the interval
// that its cut power leaves. They agree unless the value lies within about 2^-120 of its own size of a
// multiple of 10^s; nothing then, and the exact digits have to decide.
std::optional<std::string> tableDigits(std::uint64_t m, int binaryExponent, int& decimalExponent)
{
    // 10^lower <= 2^(bits - 1 + binaryExponent) <= value < 2^(bits + binaryExponent) < 10^(lower + 2); the
    // double product is far enough from an integer for every exponent an extended value has.
    constexpr double log10Of2 = 0.30102999566398119521;
    const auto bits = static_cast<int>(std::bit_width(m));
    const auto lower = static_cast<std::int64_t>(std::floor((bits - 1 + binaryExponent) * log10Of2));
    const std::int64_t s = lower + 1 - static_cast<std::int64_t>(keptDigits);
    // value / 10^s = m * 5^-s * 2^(binaryExponent - s)
    const auto power = tablePowerOfFive(-s);
    if (!power)
        return std::nullopt;
    const BigUint scaled = BigUint(m) * BigUint(power->factor);
    BigUint low = scaled * power->significand;
    BigUint high = low;
    high.add(scaled);
    const std::int64_t shift = binaryExponent - s + power->exponent;
    if (shift >= 0)
        return std::nullopt;
    low.shiftRight(static_cast<std::size_t>(-shift));
    high.shiftRight(static_cast<std::size_t>(-shift));
    if (compare(low, high) != 0)
        return std::nullopt;
    std::string digits = low.toDecimal();
    if (digits.size() < keptDigits)
        return std::nullopt;
    decimalExponent = static_cast<int>(static_cast<std::int64_t>(digits.size()) + s);
    return digits;
}

// Digits that round as exactDigits' do to fewer than keptDigits digits. Far from 1 the exact ones take
// thousands of big-number steps (hundreds of microseconds a value); the table takes a few.
std::string leadingDigits(std::uint64_t significand, int binaryExponent, int& decimalExponent)
{
    const int zeros = std::countr_zero(significand);
    const int e = binaryExponent + zeros;
    // Beyond 2^±128 a value has more than keptDigits digits, so exactDigits cuts them as well.
    if (e > 128 || e < -128) {
        if (auto digits = tableDigits(significand >> zeros, e, decimalExponent))
            return std::move(*digits);
    }
    return exactDigits(significand, binaryExponent, decimalExponent);
}

// Rounds exact digits to at most precision digits, half away from zero, without trailing zeros.
std::string roundDigits(std::string digits, std::size_t precision, int& decimalExponent)
{
    if (digits.size() > precision) {
        const bool up = digits[precision] >= '5';
        digits.resize(precision);
        if (up) {
            std::size_t k = digits.size();
            while (k > 0 && digits[k - 1] == '9')
                --k;
            if (k == 0) {
                digits = "1";
                ++decimalExponent;
            } else {
                digits.resize(k);
                ++digits[k - 1];
            }
        }
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

std::string layoutGeneral(bool negative, const std::string& digits, int e)
{
    std::string out;
    if (negative)
        out += '-';
    const int k = static_cast<int>(digits.size());
    if (e > 15 || e < -3) {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'E';
        appendDecimal(out, e - 1);
    } else if (e <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-e), '0');
        out += digits;
    } else if (k <= e) {
        out += digits;
        out.append(static_cast<std::size_t>(e - k), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(e));
        out += '.';
        out.append(digits, static_cast<std::size_t>(e));
    }
    return out;
}

int binaryExponentOf(const ExtendedParts& p)
{
    return p.exponent == 0 ? denormalScale : int{p.exponent} - exponentBias - 63;
}

// Rounds value = top * 2^binaryExponent (+ the round bit and sticky bits below top, top's bit 63 set) to
// the nearest extended value, ties to even. Nothing on overflow.
std::optional<ExtendedBytes> roundToExtended(bool negative, std::uint64_t top, std::int64_t binaryExponent,
                                             bool roundBit, bool sticky)
{
    std::int64_t field = binaryExponent + 63 + exponentBias;
    ExtendedParts parts;
    parts.negative = negative;
    if (field >= 1) {
        if (roundBit && (sticky || (top & 1u) != 0)) {
            ++top;
            if (top == 0) {
                top = std::uint64_t{1} << 63;
                ++field;
            }
        }
        if (field >= maxExponentField)
            return std::nullopt;
        parts.exponent = static_cast<std::uint16_t>(field);
        parts.significand = top;
        return joinExtended(parts);
    }
    const std::int64_t shift = 1 - field;
    if (shift > 64)
        return joinExtended(parts);  // below half the smallest denormal
    const auto s = static_cast<unsigned>(shift);
    std::uint64_t kept = s == 64 ? 0 : top >> s;
    const bool half = ((top >> (s - 1)) & 1u) != 0;
    const bool rest = (top & ((std::uint64_t{1} << (s - 1)) - 1u)) != 0 || roundBit || sticky;
    if (half && (rest || (kept & 1u) != 0))
        ++kept;
    // Rounding up out of the denormals gives the smallest normal value, whose field is 1.
    parts.exponent = (kept >> 63) != 0 ? 1 : 0;
    parts.significand = kept;
    return joinExtended(parts);
}

// The common short numbers without big integers: up to 19 digits and a small power of ten, for which 64-bit
// arithmetic is exact. Nothing when the number is outside that range.
std::optional<ExtendedBytes> parseSmall(bool negative, const std::string& digits, std::int64_t exponent)
{
    if (digits.size() > 19 || exponent > 19 || exponent < -27)
        return std::nullopt;
    std::uint64_t d = 0;
    for (const char c : digits)
        d = d * 10 + static_cast<std::uint64_t>(c - '0');
    if (exponent >= 0) {
        for (std::int64_t k = 0; k < exponent; ++k) {
            if (d > UINT64_MAX / 10)
                return std::nullopt;
            d *= 10;
        }
        const int zeros = std::countl_zero(d);
        return roundToExtended(negative, d << zeros, -zeros, false, false);
    }
    // D / 10^k = (D / 5^k) * 2^-k, with 5^k below 2^63: the quotient's bits come one at a time from the
    // remainder, which never needs more than 64 bits.
    std::uint64_t divisor = 1;
    for (std::int64_t k = 0; k < -exponent; ++k)
        divisor *= 5;
    std::uint64_t top = d / divisor;
    std::uint64_t remainder = d % divisor;
    std::int64_t fractionBits = 0;
    const auto nextBit = [&] {
        remainder <<= 1;
        const bool bit = remainder >= divisor;
        if (bit)
            remainder -= divisor;
        return bit;
    };
    while ((top >> 63) == 0) {
        top = (top << 1) | (nextBit() ? 1u : 0u);
        ++fractionBits;
    }
    const bool roundBit = nextBit();
    return roundToExtended(negative, top, -fractionBits + exponent, roundBit, remainder != 0);
}

// How the conversions get their digits and bits: from the power-of-five table where it decides (every value
// but a few very near a rounding boundary), or exactly with big integers of the value's full size.
enum class Conversion { table, exact };

// value = D * 10^exponent read through the power-of-five table: both ends of the interval that the cut power
// (and the digits beyond the first 38, if any) leave are rounded, and where they agree the value rounds the
// same, since rounding never goes down as the value goes up. False where they differ.
bool parseThroughTable(bool negative, const std::string& digits, std::int64_t exponent,
                       std::optional<ExtendedBytes>& result)
{
    constexpr std::size_t maxDigits = 38;  // below 2^127
    const std::size_t used = std::min(digits.size(), maxDigits);
    BigUint d;
    for (std::size_t k = 0; k < used; k += 9) {
        const std::size_t end = std::min(k + 9, used);
        std::uint32_t chunk = 0;
        std::uint32_t scale = 1;
        for (std::size_t c = k; c < end; ++c) {
            chunk = chunk * 10 + static_cast<std::uint32_t>(digits[c] - '0');
            scale *= 10;
        }
        d.mulAdd(scale, chunk);
    }
    exponent += static_cast<std::int64_t>(digits.size() - used);
    const auto power = tablePowerOfFive(exponent);
    if (!power)
        return false;
    const BigUint factor(power->factor);
    const BigUint lowScaled = d * factor;
    const BigUint low = lowScaled * power->significand;
    // high = (D + 1) * factor * (significand + 1) where digits were left off (they are not all zeros: trailing
    // zeros are dropped), D * factor * (significand + 1) where none were.
    BigUint highScaled = lowScaled;
    if (used < digits.size())
        highScaled.add(factor);
    BigUint high = used < digits.size() ? highScaled * power->significand : low;
    high.add(highScaled);
    const auto rounded = [&](const BigUint& n) {
        std::uint64_t top = 0;
        bool roundBit = false;
        bool sticky = false;
        n.topBits(top, roundBit, sticky);
        return roundToExtended(negative, top,
                               static_cast<std::int64_t>(n.bitLength()) - 64 + power->exponent + exponent,
                               roundBit, sticky);
    };
    const auto fromLow = rounded(low);
    if (fromLow != rounded(high))
        return false;
    result = fromLow;
    return true;
}

// value = D * 10^exponent, correctly rounded with big integers throughout.
std::optional<ExtendedBytes> parseExactly(bool negative, const std::string& digits, std::int64_t exponent)
{
    BigUint d;
    for (const char c : digits)
        d.mulAdd(10, static_cast<std::uint32_t>(c - '0'));
    std::uint64_t top = 0;
    bool roundBit = false;
    bool sticky = false;
    std::int64_t binaryExponent = 0;
    if (exponent >= 0) {
        d.mulPow5(static_cast<std::size_t>(exponent));
        d.shiftLeft(static_cast<std::size_t>(exponent));
        d.topBits(top, roundBit, sticky);
        binaryExponent = static_cast<std::int64_t>(d.bitLength()) - 64;
    } else {
        // D / 10^k = (D / 5^k) * 2^-k; the quotient gets at least 66 bits so that its top 64, the round bit
        // and the remainder decide the rounding exactly.
        const auto k = static_cast<std::size_t>(-exponent);
        BigUint divisor(1);
        divisor.mulPow5(k);
        const std::size_t dl = d.bitLength();
        const std::size_t vl = divisor.bitLength();
        const std::size_t scale = dl >= vl + 66 ? 0 : vl + 66 - dl;
        d.shiftLeft(scale);
        BigUint quotient;
        const std::size_t topShift = d.bitLength() - vl;
        divisor.shiftLeft(topShift);
        for (std::size_t bitIndex = topShift + 1; bitIndex-- > 0;) {
            if (compare(d, divisor) >= 0) {
                d.subtract(divisor);
                quotient.setBit(bitIndex);
            }
            divisor.shiftRight(1);
        }
        quotient.topBits(top, roundBit, sticky);
        sticky = sticky || !d.isZero();
        binaryExponent = static_cast<std::int64_t>(quotient.bitLength()) - 64 - static_cast<std::int64_t>(scale)
                         - static_cast<std::int64_t>(k);
    }
    return roundToExtended(negative, top, binaryExponent, roundBit, sticky);
}

// A number's text as the conversion reads it: an optional sign, digits, an optional "." with digits (digits on
// at least one side) and an optional "E"/"e" with an optional sign and digits.
struct NumberText {
    bool negative = false;
    std::string_view integer;   // the digits before the point
    std::string_view fraction;  // the digits after it
    std::int64_t exponent = 0;  // as written, saturated far beyond any exponent of the format
};

std::optional<NumberText> numberText(std::string_view text)
{
    NumberText number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        number.negative = text[i++] == '-';
    const auto digitsFrom = [&](std::size_t start) {
        std::size_t end = start;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        i = end;
        return text.substr(start, end - start);
    };
    number.integer = digitsFrom(i);
    if (i < text.size() && text[i] == '.')
        number.fraction = digitsFrom(i + 1);
    if (number.integer.empty() && number.fraction.empty())
        return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negativeExponent = text[i++] == '-';
        if (i == text.size() || !isDigit(text[i]))
            return std::nullopt;
        for (; i < text.size() && isDigit(text[i]); ++i)
            number.exponent = std::min<std::int64_t>(number.exponent * 10 + (text[i] - '0'), 1000000000);
        number.exponent = negativeExponent ? -number.exponent : number.exponent;
    }
    if (i != text.size())
        return std::nullopt;
    return number;
}

std::optional<ExtendedBytes> parse(std::string_view text, Conversion conversion)
{
    const auto number = numberText(text);
    if (!number)
        return std::nullopt;
    const bool negative = number->negative;
    // The significant digits without leading zeros, and value = digits * 10^exponent.
    std::string digits;
    digits.reserve(number->integer.size() + number->fraction.size());
    digits += number->integer;
    digits += number->fraction;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    std::int64_t exponent = number->exponent - static_cast<std::int64_t>(number->fraction.size());
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (digits.empty())
        return joinExtended(ExtendedParts{negative, 0, 0});

    // value = D * 10^exponent with D the integer of the digits; its decimal magnitude decides the far cases
    // before any big number is built.
    const std::int64_t magnitude = static_cast<std::int64_t>(digits.size()) + exponent;  // value < 10^magnitude
    if (magnitude > 4933)
        return std::nullopt;
    if (magnitude < -4952)
        return joinExtended(ExtendedParts{negative, 0, 0});

    if (const auto quick = parseSmall(negative, digits, exponent))
        return quick;
    if (conversion == Conversion::table) {
        std::optional<ExtendedBytes> result;
        if (parseThroughTable(negative, digits, exponent, result))
            return result;
    }
    return parseExactly(negative, digits, exponent);
}

std::string digitsOf(const ExtendedParts& p, Conversion conversion, int& decimalExponent)
{
    return conversion == Conversion::table ? leadingDigits(p.significand, binaryExponentOf(p), decimalExponent)
                                           : exactDigits(p.significand, binaryExponentOf(p), decimalExponent);
}

std::string formatGeneral(const ExtendedBytes& bytes, int precision, Conversion conversion)
{
    const ExtendedParts p = splitExtended(bytes);
    if (p.significand == 0)
        return "0";
    const auto kept = static_cast<std::size_t>(std::max(precision, 1));
    // The table's digits round correctly only to fewer digits than it gives.
    if (kept >= keptDigits)
        conversion = Conversion::exact;
    int e = 0;
    const std::string digits = roundDigits(digitsOf(p, conversion, e), kept, e);
    return layoutGeneral(p.negative, digits, e);
}

std::string formatForForm(const ExtendedBytes& bytes, Conversion conversion)
{
    const ExtendedParts p = splitExtended(bytes);
    if (p.significand == 0)
        return p.negative ? "-0.0" : "0.0";
    int exactExponent = 0;
    const std::string exact = digitsOf(p, conversion, exactExponent);
    std::string text;
    // 15 digits are the general format's own; the exact digits always read back, so the loop ends (21 digits
    // always do, long before the digits run out).
    for (std::size_t precision = 15;; ++precision) {
        // Past 21 digits only encodings that are no finite value are left (infinities, NaNs); the table's digits
        // would end at another length than the exact ones.
        if (conversion == Conversion::table && precision >= keptDigits)
            return formatForForm(bytes, Conversion::exact);
        int e = exactExponent;
        const std::string digits = roundDigits(exact, precision, e);
        text = layoutGeneral(p.negative, digits, e);
        // Exact digits always read back to the value they came from, so only rounded ones need the check.
        if (precision >= exact.size() || parse(text, conversion) == bytes)
            break;
    }
    // A text without point or exponent reads back as an integer, not as this float.
    if (text.find_first_of(".E") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

ExtendedParts splitExtended(const ExtendedBytes& bytes)
{
    ExtendedParts parts;
    for (int k = 7; k >= 0; --k)
        parts.significand = (parts.significand << 8) | bytes[static_cast<std::size_t>(k)];
    const unsigned top = (unsigned{bytes[9]} << 8) | bytes[8];
    parts.negative = (top & 0x8000u) != 0;
    parts.exponent = static_cast<std::uint16_t>(top & 0x7FFFu);
    return parts;
}

ExtendedBytes joinExtended(const ExtendedParts& parts)
{
    ExtendedBytes bytes{};
    std::uint64_t m = parts.significand;
    for (std::size_t k = 0; k < 8; ++k) {
        bytes[k] = static_cast<unsigned char>(m & 0xFFu);
        m >>= 8;
    }
    const unsigned top = (parts.negative ? 0x8000u : 0u) | (parts.exponent & 0x7FFFu);
    bytes[8] = static_cast<unsigned char>(top & 0xFFu);
    bytes[9] = static_cast<unsigned char>(top >> 8);
    return bytes;
}

ExtendedClass classifyExtended(const ExtendedBytes& bytes)
{
    const ExtendedParts p = splitExtended(bytes);
    const bool integerBit = (p.significand >> 63) != 0;
    if (p.exponent == maxExponentField) {
        if (!integerBit)
            return ExtendedClass::NonCanonical;
        return (p.significand << 1) == 0 ? ExtendedClass::Infinity : ExtendedClass::NaN;
    }
    if (p.exponent == 0) {
        if (p.significand == 0)
            return ExtendedClass::Zero;
        return integerBit ? ExtendedClass::NonCanonical : ExtendedClass::Finite;
    }
    return integerBit ? ExtendedClass::Finite : ExtendedClass::NonCanonical;
}

std::string formatExtendedGeneral(const ExtendedBytes& bytes, int precision)
{
    return formatGeneral(bytes, precision, Conversion::table);
}

std::string formatExtendedForForm(const ExtendedBytes& bytes)
{
    return formatForForm(bytes, Conversion::table);
}

std::optional<ExtendedBytes> parseExtended(std::string_view text)
{
    return parse(text, Conversion::table);
}

bool readsAsExtended(std::string_view text)
{
    // The number has at most integerDigits + exponent decimal digits before its point, and below 10^4900 it is
    // far from the largest extended value (about 1.19E4932), so it converts.
    const auto number = numberText(text);
    if (!number)
        return false;
    const std::size_t firstIntegerDigit = std::min(number->integer.find_first_not_of('0'), number->integer.size());
    const auto integerDigits = static_cast<std::int64_t>(number->integer.size() - firstIntegerDigit);
    const bool nonZero = integerDigits > 0 || number->fraction.find_first_not_of('0') != std::string_view::npos;
    constexpr std::int64_t farBelowTheLargest = 4900;
    if (!nonZero || integerDigits + number->exponent <= farBelowTheLargest)
        return true;
    return parseExtended(text).has_value();
}

namespace exact {

std::string formatExtendedGeneral(const ExtendedBytes& bytes, int precision)
{
    return formatGeneral(bytes, precision, Conversion::exact);
}

std::string formatExtendedForForm(const ExtendedBytes& bytes)
{
    return formatForForm(bytes, Conversion::exact);
}

std::optional<ExtendedBytes> parseExtended(std::string_view text)
{
    return parse(text, Conversion::exact);
}

} // namespace exact

double extendedToDouble(const ExtendedBytes& bytes)
{
    const ExtendedParts p = splitExtended(bytes);
    double value = 0;
    if (p.exponent == maxExponentField)
        value = (p.significand << 1) == 0 ? HUGE_VAL : std::nan("");
    else if (p.significand != 0)
        value = std::ldexp(static_cast<double>(p.significand), binaryExponentOf(p));
    return p.negative ? -value : value;
}

} // namespace quillbox
