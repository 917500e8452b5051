/*
 * Checks the conversions between decimal text and 80-bit extended floats held as ten bytes. Fixed
 * cases give the expected bytes and texts for ordinary values, zeros, range ends, ties and odd
 * encodings. Natural, a small exact integer type, then checks the rows of the power table and
 * builds texts exactly halfway between neighbours. Other tests run the table-based functions and
 * those in the exact namespace over generated values and require equal results.
 */
#include "float80/ExtendedFloat.h"
#include "float80/ExtendedFloatPowers.h"

#include "FormBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace quillbox {
namespace {

using testsupport::hexOf;

// Two hex digits per byte in storage order, lowest byte first: eight bytes of significand, then
// two with the exponent and, in the top bit, the sign. 0000000000000080FF3F is significand
// 0x8000000000000000 with exponent field 0x3FFF, which is 1. Needs 20 hex digits.
ExtendedBytes fromHex(std::string_view hex)
{
    ExtendedBytes bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<unsigned char>(std::stoi(std::string(hex.substr(2 * k, 2)), nullptr, 16));
    return bytes;
}

// general may lose digits and so need not read back to bytes, while formText has to:
// 1234567890123456 becomes 1.23456789012346E15 in 15 digits but 1.234567890123456E15 for a form.
// Whole numbers written without an exponent get .0 there, as in 1000.0.
struct FloatCase {
    const char* text;      // read to the bytes
    const char* bytes;     // as stored in a form file
    const char* general;   // 15-digit general format
    const char* formText;  // the text a form file gets: reads back to the same bytes as a float
};

// Expected bytes and digits come from exact rational arithmetic, not from this code.
const FloatCase floatCases[] = {
    {"1", "0000000000000080FF3F", "1", "1.0"},
    {"1.5", "00000000000000C0FF3F", "1.5", "1.5"},
    {"-2.5", "00000000000000A000C0", "-2.5", "-2.5"},
    {"0.0001", "2C6519E25817B7D1F13F", "0.0001", "0.0001"},
    {"0.00001", "2384471B47ACC5A7EE3F", "1E-5", "1E-5"},
    {"1E15", "000000A031A95FE33040", "1E15", "1E15"},
    {"1000", "00000000000000FA0840", "1000", "1000.0"},
    {"1200", "00000000000000960940", "1200", "1200.0"},
    {"2147483648", "00000000000000801E40", "2147483648", "2147483648.0"},
    {"123456789012345", "0000F2BE1B0C91E02D40", "123456789012345", "123456789012345.0"},
    {"1234567890123456", "0000585791A75A8C3140", "1.23456789012346E15", "1.234567890123456E15"},
    {"1.5E20", "00804941D4B01A824240", "1.5E20", "1.5E20"},
    {"0.1", "CDCCCCCCCCCCCCCCFB3F", "0.1", "0.1"},
    {"-0.1", "CDCCCCCCCCCCCCCCFBBF", "-0.1", "-0.1"},
    {"0.05", "CDCCCCCCCCCCCCCCFA3F", "0.05", "0.05"},
    {"123.456", "46B6F3FDD478E9F60540", "123.456", "123.456"},
    {"37369.5880088542", "258C8EBF8796F9910E40", "37369.5880088542", "37369.5880088542"},
    // A date-time with a full 64-bit significand: 15 digits lose its end.
    {"37369.58804398148148", "9512E50C8A96F9910E40", "37369.5880439815", "37369.58804398148148"},
    {"0.33333333333333333334", "ABAAAAAAAAAAAAAAFD3F", "0.333333333333333", "0.33333333333333333334"},
    {"0.6666666666666666667", "ABAAAAAAAAAAAAAAFE3F", "0.666666666666667", "0.6666666666666666667"},
    {"1.7976931348623157E308", "ACF7FFFFFFFFFFFFFE43", "1.79769313486232E308", "1.7976931348623157E308"},
    {"1E4932", "CDF67E5CA9B22CD7FE7F", "1E4932", "1E4932"},
    // Both sides of the short-number path: 27 and 28 decimals, 19 digits, 2^-27 exactly, beyond 2^64.
    {"1E-27", "487EE091B7D1749EA53F", "1E-27", "1E-27"},
    {"1E-28", "0ECA0083F2B587FDA13F", "1E-28", "1E-28"},
    {"9999999999999999999", "FFFFE7890423C78A3E40", "1E19", "9.999999999999999999E18"},
    {"0.1234567890123456789", "E2F8B237BAE9D6FCFB3F", "0.123456789012346", "0.1234567890123456789"},
    {"-7.450580596923828125E-9", "0000000000000080E4BF", "-7.45058059692383E-9", "-7.450580596923828125E-9"},
    {"5E19", "000062ACC5EB78AD4040", "5E19", "5E19"},
    // The largest value, the smallest normal value, the smallest denormal and a larger denormal.
    {"1.18973149535723176502E4932", "FFFFFFFFFFFFFFFFFE7F", "1.18973149535723E4932", "1.189731495357231765E4932"},
    {"3.36210314311209350626E-4932", "00000000000000800100", "3.36210314311209E-4932", "3.3621031431120935063E-4932"},
    {"3.64519953188247460253E-4951", "01000000000000000000", "3.64519953188247E-4951", "3.64519953188247E-4951"},
    {"1.16646385020239E-4949", "20000000000000000000", "1.16646385020239E-4949", "1.16646385020239E-4949"},
};

TEST(ExtendedFloat, ReadsFormatsAndRoundTripsEachCase)
{
    for (const auto& c : floatCases) {
        SCOPED_TRACE(c.text);
        const ExtendedBytes bytes = fromHex(c.bytes);
        const auto read = parseExtended(c.text);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(hexOf(*read), c.bytes);
        EXPECT_EQ(formatExtendedGeneral(bytes, 15), c.general);
        EXPECT_EQ(formatExtendedForForm(bytes), c.formText);
        const auto back = parseExtended(c.formText);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(hexOf(*back), c.bytes);
    }
}

TEST(ExtendedFloat, ZerosKeepTheirSignAndReadAsFloats)
{
    const ExtendedBytes zero{};
    ExtendedBytes negativeZero{};
    negativeZero[9] = 0x80;
    EXPECT_EQ(formatExtendedGeneral(zero, 15), "0");
    EXPECT_EQ(formatExtendedForForm(zero), "0.0");
    EXPECT_EQ(formatExtendedForForm(negativeZero), "-0.0");
    EXPECT_EQ(parseExtended("-0.0"), negativeZero);
    EXPECT_EQ(parseExtended("0e5"), zero);
    EXPECT_EQ(parseExtended("000.000"), zero);
}

// The whole text has to be the number: an optional sign, digits with at most one point and at
// least one digit, then an optional exponent with digits of its own. Spaces and hex prefixes are
// refused. Digits may be missing on one side of the point, as in "1." and "-.5".
TEST(ExtendedFloat, ReadingAcceptsOnlyTheNumberForm)
{
    for (const char* text : {"1.2.3", "1e", "1E+", "-", "", ".", "1x", "1-2", "--5", "1E5.5", "0x10", " 1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseExtended(text).has_value());
    }
    for (const char* text : {"1.", "-1E+5", "1e-5", "+2", "-.5", "007.50"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(parseExtended(text).has_value());
    }
    EXPECT_EQ(parseExtended("1e-5"), parseExtended("0.00001"));
    EXPECT_EQ(parseExtended("-.5"), parseExtended("-0.5"));
}

// The two ends are treated differently: too large a value is refused, while too small a one reads
// as zero. 1.2E4932 is already above the largest value, about 1.19E4932.
TEST(ExtendedFloat, RangeEnds)
{
    EXPECT_FALSE(parseExtended("1.2E4932").has_value());
    EXPECT_FALSE(parseExtended("1E999999999999").has_value());
    EXPECT_EQ(parseExtended("1E-5000"), ExtendedBytes{});
    EXPECT_EQ(parseExtended("1E-999999999999"), ExtendedBytes{});
    // Just below and just above half the smallest denormal.
    EXPECT_EQ(parseExtended("1.8225997659412373012E-4951"), ExtendedBytes{});
    EXPECT_EQ(hexOf(*parseExtended("1.8225997659412373013E-4951")), "01000000000000000000");
    // Rounding up out of the denormals gives the smallest normal value, not a pseudo-denormal.
    EXPECT_EQ(hexOf(*parseExtended("3.3621031431120935062E-4932")), "00000000000000800100");
}

// A check that needs no value asks readsAsExtended; it must accept exactly what parseExtended reads, the
// largest values and the digits and exponents that reach them in many ways above all.
TEST(ExtendedFloat, TellsWhatReadsWithoutReadingAsTheConversionDoes)
{
    std::vector<std::string> texts = {
        "1.2.3", "1e", "1E+", "-", "", ".", "1x", "1-2", "--5", "1E5.5", "0x10", " 1", "1 ", "+", "e5", "1e+-5",
        "1.", "-1E+5", "1e-5", "+2", "-.5", "007.50", "0", "-0.0", "0e999999999999", "000.000E5000",
        "1.18973149535723176502E4932", "1.18973149535723176508E4932", "1.18973149535723176509E+4932",
        "1.2E4932", "9.9E4931", "1E4932", "1E4933", "1E-5000", "1E999999999999", "1E-999999999999",
        "0.0000000000000000000000000000000000000000000000001E4981",
    };
    // Digits before the point count as much as the exponent does.
    texts.push_back("1" + std::string(4932, '0'));
    texts.push_back("1" + std::string(4931, '0') + ".5");
    texts.push_back("00" + std::string(200, '9') + "E4733");
    texts.push_back("1" + std::string(200, '0') + "E4750");
    // The zeros after the point take 101 off the exponent, giving 1E4931 here and 1E4932 on the
    // next line, both still within range.
    texts.push_back("0." + std::string(100, '0') + "1E5032");
    texts.push_back("0." + std::string(100, '0') + "1E5033");
    // Texts around the largest value, written with the point, the exponent and leading zeros in other places.
    std::mt19937 random(1224);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const std::string digitsOfLargest = "118973149535723176502126385303";
    for (int round = 0; round < 4000; ++round) {
        const int zeros = static_cast<int>(below(3));
        std::string digits = std::string(static_cast<std::size_t>(zeros), '0') + digitsOfLargest.substr(0, 1 + below(30));
        if (below(2) == 0)
            digits.back() = static_cast<char>('0' + below(10));
        const int point = static_cast<int>(below(static_cast<unsigned>(digits.size()) + 1));
        // The value is 0.1189... * 10^(point - zeros + exponent): one decade below the largest, about it, above, or
        // far below.
        const int exponent = 4933 - point + zeros + static_cast<int>(below(3)) - 1 - (below(4) == 0 ? 40 : 0);
        // With digits 1189, no zeros, point 1 and a draw of 1, the exponent is 4933 - 1 + 0 + 1 -
        // 1 = 4932 and the text 1.189E4932, just below the largest value. A draw of 2 gives E4933,
        // which is too large.
        texts.push_back((below(3) == 0 ? "-" : "") + digits.substr(0, static_cast<std::size_t>(point)) + "."
                        + digits.substr(static_cast<std::size_t>(point)) + (below(2) == 0 ? "E" : "e")
                        + std::to_string(exponent));
    }
    int readable = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readsAsExtended(text), parseExtended(text).has_value());
        readable += parseExtended(text).has_value() ? 1 : 0;
    }
    // Both sides of the largest value are among the texts.
    EXPECT_GT(readable, 1000);
    EXPECT_LT(readable, static_cast<int>(texts.size()) - 1000);
}

// With 64 bits of significand, values just above 2^64 are 2 apart. 2^64 + 1 goes down to the
// significand ending in 0, and 2^64 + 3 goes up to the one ending in 2, away from the odd
// neighbour ending in 1.
TEST(ExtendedFloat, TiesGoToEven)
{
    // 2^64 + 1 and 2^64 + 3 lie halfway between neighbours 2 apart.
    EXPECT_EQ(hexOf(*parseExtended("18446744073709551617")), "00000000000000803F40");
    EXPECT_EQ(hexOf(*parseExtended("18446744073709551619")), "02000000000000803F40");
}

// The integer bit, the top bit of the significand, is stored and not implied, so some encodings
// are not canonical. With the exponent field at 0x7FFF, that bit alone means infinity and a
// further bit below it NaN; a significand of 0 is non-canonical there.
TEST(ExtendedFloat, Classification)
{
    EXPECT_EQ(classifyExtended(fromHex("0000000000000080FF7F")), ExtendedClass::Infinity);
    EXPECT_EQ(classifyExtended(fromHex("0000000000000080FFFF")), ExtendedClass::Infinity);
    EXPECT_EQ(classifyExtended(fromHex("00000000000000C0FF7F")), ExtendedClass::NaN);
    EXPECT_EQ(classifyExtended(fromHex("0000000000000000FF7F")), ExtendedClass::NonCanonical);
    EXPECT_EQ(classifyExtended(fromHex("0000000000000040FF3F")), ExtendedClass::NonCanonical);  // unnormal
    EXPECT_EQ(classifyExtended(fromHex("00000000000000800000")), ExtendedClass::NonCanonical);  // pseudo-denormal
    EXPECT_EQ(classifyExtended(fromHex("01000000000000000000")), ExtendedClass::Finite);
    EXPECT_EQ(classifyExtended(fromHex("00000000000000000080")), ExtendedClass::Zero);
}

TEST(ExtendedFloat, NearestDouble)
{
    EXPECT_EQ(extendedToDouble(*parseExtended("1.5")), 1.5);
    EXPECT_EQ(extendedToDouble(*parseExtended("-0.1")), -0.1);
    EXPECT_EQ(extendedToDouble(*parseExtended("37369.5880088542")), 37369.5880088542);
    EXPECT_EQ(extendedToDouble(*parseExtended("1E4932")), HUGE_VAL);
}

TEST(ExtendedFloat, LocaleDoesNotMatter)
{
    // Copied, because the string setlocale returns may be overwritten by the next call.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // Locales with a decimal comma come first, and the loop stops at the first one installed. With
    // none of them, the checks run in the locale already set.
    for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, name))
            break;
    }
    EXPECT_EQ(formatExtendedForForm(*parseExtended("1.5")), "1.5");
    EXPECT_EQ(formatExtendedForForm(*parseExtended("-1234.0625E10")), "-12340625000000.0");
    std::setlocale(LC_ALL, old.c_str());
}

// Exact unsigned integers for the checks below, written apart from the code under test.
class Natural {
public:
    explicit Natural(std::uint64_t v = 0)
    {
        for (; v != 0; v >>= 32)
            words_.push_back(static_cast<std::uint32_t>(v));
    }

    // Works in place, like the other named operations, so callers copy first where the old value
    // is still needed. A word times factor plus carry is at most (2^32 - 1) * 2^32, which fits 64
    // bits.
    Natural& times(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (auto& w : words_) {
            const std::uint64_t t = std::uint64_t{w} * factor + carry;
            w = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0)
            words_.push_back(static_cast<std::uint32_t>(carry));
        trim();
        return *this;
    }

    // Takes 13 fives at a time, since 5^13 = 1220703125 still fits 32 bits and 5^14 does not. For
    // n = 30 the factors are 5^13, 5^13 and 5^4.
    Natural& timesPowerOfFive(int n)
    {
        for (; n > 0; n -= 13) {
            std::uint32_t power = 1;
            for (int k = 0; k < std::min(n, 13); ++k)
                power *= 5;
            times(power);
        }
        return *this;
    }

    // n must not be negative. Whole words are shifted by inserting zero words at the low end, the
    // rest by a factor: n = 70 inserts two and multiplies by 2^6. For a zero value the inserted
    // words are trimmed again in times.
    Natural& timesPowerOfTwo(int n)
    {
        words_.insert(words_.begin(), static_cast<std::size_t>(n / 32), 0u);
        return times(std::uint32_t{1} << (n % 32));
    }

    Natural& plus(const Natural& other)
    {
        words_.resize(std::max(words_.size(), other.words_.size()) + 1, 0);
        std::uint64_t carry = 0;
        for (std::size_t k = 0; k < words_.size(); ++k) {
            carry += std::uint64_t{words_[k]} + (k < other.words_.size() ? other.words_[k] : 0);
            words_[k] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        trim();
        return *this;
    }

    // Long multiplication, word by word. The sum in the inner loop is at most (2^32 - 1)^2 + 2 *
    // (2^32 - 1) = 2^64 - 1 and so cannot overflow.
    friend Natural operator*(const Natural& a, const Natural& b)
    {
        Natural product;
        product.words_.assign(a.words_.size() + b.words_.size(), 0);
        for (std::size_t i = 0; i < a.words_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t k = 0; k < b.words_.size(); ++k) {
                const std::uint64_t t = std::uint64_t{a.words_[i]} * b.words_[k] + product.words_[i + k] + carry;
                product.words_[i + k] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            // Assigned, not added: earlier rows reach one word less far, so this word is still 0.
            product.words_[i + b.words_.size()] = static_cast<std::uint32_t>(carry);
        }
        product.trim();
        return product;
    }

    // Comparing lengths first is right only because trim leaves no zero words at the top of a
    // number. Equal lengths are compared from the highest word down.
    friend bool operator<(const Natural& a, const Natural& b)
    {
        if (a.words_.size() != b.words_.size())
            return a.words_.size() < b.words_.size();
        return std::lexicographical_compare(a.words_.rbegin(), a.words_.rend(), b.words_.rbegin(), b.words_.rend());
    }
    friend bool operator<=(const Natural& a, const Natural& b) { return !(b < a); }

    // Divides by 10^9 again and again, taking nine digits from each remainder, lowest first.
    // 1000000007 gives remainders 7 and 1, collected as 700000000 and 100000000; without the zeros
    // at the end and reversed, that is the number again.
    std::string decimal() const
    {
        std::string digits;
        Natural n = *this;
        while (!n.words_.empty()) {
            std::uint64_t remainder = 0;
            for (std::size_t k = n.words_.size(); k-- > 0;) {
                const std::uint64_t t = (remainder << 32) | n.words_[k];
                n.words_[k] = static_cast<std::uint32_t>(t / 1000000000u);
                remainder = t % 1000000000u;
            }
            n.trim();
            for (int d = 0; d < 9; ++d, remainder /= 10)
                digits += static_cast<char>('0' + remainder % 10);
        }
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
        std::reverse(digits.begin(), digits.end());
        return digits.empty() ? "0" : digits;
    }

private:
    void trim()
    {
        while (!words_.empty() && words_.back() == 0)
            words_.pop_back();
    }

    std::vector<std::uint32_t> words_;
};

// A row stands for 5^n, n = j * step, as a 192-bit number times 2^exponent, cut off and not
// rounded: the exact power must lie in the one-unit interval that starts at the row. That power is
// built up from 1, once towards positive n and once towards negative.
TEST(ExtendedFloat, PowerTableRowsAreCutFromTheExactPowers)
{
    using namespace floatpowers;
    const int rows = static_cast<int>(std::size(table));
    for (const int direction : {1, -1}) {
        Natural power(1);  // 5^|n| for the row at hand
        // j - firstIndex is the row's place in the table, and the loop ends where it leaves the
        // table on either side. The row for j = 0 is checked in both directions.
        for (int j = 0; j - firstIndex >= 0 && j - firstIndex < rows; j += direction) {
            const int n = j * step;
            SCOPED_TRACE(n);
            const PowerOfFive& row = table[j - firstIndex];
            const Natural low = Natural(row.high).timesPowerOfTwo(128).plus(Natural(row.middle).timesPowerOfTwo(64))
                                    .plus(Natural(row.low));
            const Natural high = Natural(low).plus(Natural(1));
            // low * 2^g <= 5^n < high * 2^g
            if (n >= 0 && row.exponent >= 0) {
                EXPECT_TRUE(Natural(low).timesPowerOfTwo(row.exponent) <= power);
                EXPECT_TRUE(power < Natural(high).timesPowerOfTwo(row.exponent));
            } else if (n >= 0) {
                const Natural scaled = Natural(power).timesPowerOfTwo(-row.exponent);
                EXPECT_TRUE(low <= scaled);
                EXPECT_TRUE(scaled < high);
            } else {
                // For negative n, low * 2^g <= 1 / 5^|n| is multiplied out to low * 5^|n| <= 2^-g,
                // so no division is needed.
                const Natural two = Natural(1).timesPowerOfTwo(-row.exponent);
                EXPECT_TRUE(low * power <= two);
                EXPECT_TRUE(two < high * power);
            }
            power.timesPowerOfFive(step);
        }
    }
}

ExtendedBytes extendedOf(std::uint16_t exponent, std::uint64_t significand, bool negative = false)
{
    return joinExtended(ExtendedParts{negative, exponent, significand});
}

// Formatting and reading through the power table give what the exact big-number conversions give, for
// values of every exponent, densely at both ends of the range where the exact digits run to thousands.
TEST(ExtendedFloat, TableConversionsAgreeWithTheExactOnesAtEveryExponent)
{
    std::mt19937_64 random(20261224);
    int checked = 0;
    // Steps of 3 near either end of the range and of 61 between them. The field 0x7FFF, which
    // holds infinities and NaNs, is left out.
    for (unsigned field = 0; field < 0x7FFF; field += field < 48 || field > 0x7FFF - 48 ? 3 : 61) {
        for (int kind = 0; kind < 3; ++kind) {
            const std::uint64_t bits = random();
            // A full significand, one with a long run of zero bits at its end, and a denormal-like short one.
            const std::uint64_t significand = kind == 0 ? bits | (std::uint64_t{1} << 63)
                                            : kind == 1 ? (bits | (std::uint64_t{1} << 63)) & ~std::uint64_t{0xFFFFFFFFFF}
                                                        : bits >> (1 + bits % 50);
            const ExtendedBytes bytes = extendedOf(static_cast<std::uint16_t>(kind == 2 ? 0 : field), significand,
                                                   (bits & 1u) != 0);
            if (classifyExtended(bytes) != ExtendedClass::Finite)
                continue;
            const std::string formText = exact::formatExtendedForForm(bytes);
            SCOPED_TRACE(formText);
            EXPECT_EQ(formatExtendedForForm(bytes), formText);
            for (const int precision : {15, 19, 29}) {
                const std::string general = exact::formatExtendedGeneral(bytes, precision);
                EXPECT_EQ(formatExtendedGeneral(bytes, precision), general);
                // The rounded text may stand for another value than bytes, so the two readers are
                // compared with each other and not with bytes.
                EXPECT_EQ(parseExtended(general), exact::parseExtended(general));
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    // Encodings no arithmetic makes give the same text both ways too, though only finite values are written.
    for (const char* hex : {"0000000000000080FF7F", "00000000000000C0FF7F", "FFFFFFFFFFFFFF7FFF7F", "00000000000000800000",
                            "FFFFFFFFFFFFFFFF0000", "0000000000000040FE7F", "0100000000000000FE7F", "0100000000000000FF7F"}) {
        SCOPED_TRACE(hex);
        EXPECT_EQ(formatExtendedForForm(fromHex(hex)), exact::formatExtendedForForm(fromHex(hex)));
        EXPECT_EQ(formatExtendedGeneral(fromHex(hex), 15), exact::formatExtendedGeneral(fromHex(hex), 15));
    }
}

TEST(ExtendedFloat, TableReadingAgreesWithTheExactOneForLongAndShortDigitsAtEveryExponent)
{
    std::mt19937_64 random(4951);
    for (int k = 0; k < 1500; ++k) {
        const std::size_t digitCount = 1 + random() % (k % 5 == 0 ? 120 : 40);
        std::string text;
        for (std::size_t d = 0; d < digitCount; ++d)
            text += static_cast<char>('0' + random() % 10);
        // The exponent runs from -4990 to 4939. Some texts can therefore be too large or too
        // small, and then both readers have to refuse them or give zero alike.
        text = (random() % 2 != 0 ? "-" : "") + text + "E" + std::to_string(static_cast<int>(random() % 9930) - 4990);
        SCOPED_TRACE(text);
        EXPECT_EQ(parseExtended(text), exact::parseExtended(text));
    }
}

// Adds one to the last of the decimal digits.
std::string nextUp(std::string digits)
{
    // The nines at the end become zeros and the digit before them grows: 1299 gives 1300. With
    // nines only, the result is a digit longer, 999 giving 1000.
    std::size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9')
        digits[--k] = '0';
    if (k == 0)
        return "1" + digits;
    ++digits[k - 1];
    return digits;
}

// Texts at, just below and just above the point halfway between two neighbouring values, where the power
// table cannot decide and the exact quotient must: ties go to the even neighbour, the others to the nearer.
TEST(ExtendedFloat, TextsNearlyHalfwayBetweenNeighboursRoundToTheNearer)
{
    std::mt19937_64 random(16445);
    struct Neighbours {
        std::uint16_t exponent;
        std::uint64_t significand;
    };
    std::vector<Neighbours> cases;
    for (const int field : {0, 1, 2, 100, 0x3FFF + 200, 0x7FFD, 0x7FFE}) {
        for (int k = 0; k < 2; ++k) {
            // The top bit is set as a normal value needs, and the two low bits are cleared, so
            // adding k and later 1 cannot carry out of the significand. Field 0 keeps the top bit
            // clear instead, for a denormal.
            std::uint64_t m = field == 0 ? random() >> 2 : (random() | (std::uint64_t{1} << 63)) & ~std::uint64_t{3};
            m += static_cast<std::uint64_t>(k);  // an even and an odd lower neighbour
            cases.push_back({static_cast<std::uint16_t>(field), m});
        }
    }
    for (const auto& c : cases) {
        const ExtendedBytes below = extendedOf(c.exponent, c.significand);
        const ExtendedBytes above = extendedOf(c.exponent, c.significand + 1);
        // halfway = (2m + 1) * 2^(e - 1), e the binary exponent of the significand's last bit
        const int e = (c.exponent == 0 ? 1 : c.exponent) - 16383 - 63;
        Natural halfway = Natural(c.significand).times(2).plus(Natural(1));
        std::string digits;
        int decimalExponent = 0;  // halfway = digits * 10^decimalExponent
        if (e - 1 >= 0) {
            digits = halfway.timesPowerOfTwo(e - 1).decimal();
        } else {
            // 2^-k is 5^k * 10^-k, so the halfway point is again a whole number with a decimal
            // exponent. With e = -1 the factor 2^-2 becomes 25 * 10^-2.
            digits = halfway.timesPowerOfFive(1 - e).decimal();
            decimalExponent = e - 1;
        }
        const auto textOf = [&](const std::string& d, std::size_t cut) {
            return d + "E" + std::to_string(decimalExponent + static_cast<int>(cut));
        };
        // There have to be more than 60 digits. The shortest case is field 0x3FFF + 200, where the
        // halfway point lies between 2^200 and 2^201 and has 61 digits, so cut is 1.
        const std::size_t cut = digits.size() - 60;
        const std::string tie = textOf(digits, 0);
        const std::string under = textOf(digits.substr(0, 60), cut);
        // under stops after 60 digits and over is one unit higher in the 60th, so the two enclose
        // the halfway point. The digits dropped are made up for in the exponent.
        const std::string over = textOf(nextUp(digits.substr(0, 60)), cut);
        SCOPED_TRACE(under);
        const ExtendedBytes even = c.significand % 2 == 0 ? below : above;
        // The exact reader goes through the same checks, so it is tested against Natural and not
        // merely compared with the table-based one.
        for (const auto read : {parseExtended, exact::parseExtended}) {
            EXPECT_EQ(read(tie), even);
            EXPECT_EQ(read(under), below);
            EXPECT_EQ(read(over), above);
        }
    }
}

} // namespace
} // namespace quillbox
