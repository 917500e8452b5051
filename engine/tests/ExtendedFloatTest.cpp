#include "ExtendedFloat.h"

#include "FormBytes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace quillbox {
namespace {

using testsupport::hexOf;

ExtendedBytes fromHex(std::string_view hex)
{
    ExtendedBytes bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<unsigned char>(std::stoi(std::string(hex.substr(2 * k, 2)), nullptr, 16));
    return bytes;
}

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

TEST(ExtendedFloat, TiesGoToEven)
{
    // 2^64 + 1 and 2^64 + 3 lie halfway between neighbours 2 apart.
    EXPECT_EQ(hexOf(*parseExtended("18446744073709551617")), "00000000000000803F40");
    EXPECT_EQ(hexOf(*parseExtended("18446744073709551619")), "02000000000000803F40");
}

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
    const std::string old = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, name))
            break;
    }
    EXPECT_EQ(formatExtendedForForm(*parseExtended("1.5")), "1.5");
    EXPECT_EQ(formatExtendedForForm(*parseExtended("-1234.0625E10")), "-12340625000000.0");
    std::setlocale(LC_ALL, old.c_str());
}

} // namespace
} // namespace quillbox
