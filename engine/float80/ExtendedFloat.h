#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

// The 80-bit extended float of form files, handled bit for bit in portable code: a long double is 80-bit on
// few platforms (not with MSVC), and the bytes of a form must survive whatever the platform does.
using ExtendedBytes = std::array<unsigned char, 10>;  // as stored: significand little-endian, then sign+exponent

struct ExtendedParts {
    bool negative = false;
    std::uint16_t exponent = 0;       // 15-bit biased exponent field
    std::uint64_t significand = 0;    // with its explicit integer bit (bit 63)
};

ExtendedParts splitExtended(const ExtendedBytes& bytes);
ExtendedBytes joinExtended(const ExtendedParts& parts);

enum class ExtendedClass { Zero, Finite, Infinity, NaN, NonCanonical };

// NonCanonical covers the encodings that no arithmetic produces (unnormals, pseudo-denormals and the
// pseudo-infinities and -NaNs without the integer bit); they decode to a value whose proper encoding differs.
ExtendedClass classifyExtended(const ExtendedBytes& bytes);

// The decimal text of a finite value in the general format: rounded (half away from zero) to `precision`
// significant digits, plain notation for decimal exponents -3 to 15 and "dE-x" notation outside; zero gives
// "0", a negative value a leading "-". Always "." as decimal point, whatever the locale.
std::string formatExtendedGeneral(const ExtendedBytes& bytes, int precision);

// The text under which a form's float is written: the 15-digit general format when that reads back to the
// same bytes as a float, otherwise the fewest digits that do; a text that would read as an integer gets a
// decimal part ("1000.0"). Only for Zero and Finite values.
std::string formatExtendedForForm(const ExtendedBytes& bytes);

// Reads an optional sign, digits, an optional "." with digits and an optional "E"/"e" with an optional sign
// and digits, correctly rounded to the nearest extended value (ties to even). Nothing when the text is not of
// that form or the value is too large for the format; values too small for it become zero.
std::optional<ExtendedBytes> parseExtended(std::string_view text);

// Whether parseExtended(text) gives a value: decided from the text alone wherever the value lies far below the
// largest extended value, which a check that needs no value then does without converting.
bool readsAsExtended(std::string_view text);

// The value as the nearest double (infinite when beyond the double range).
double extendedToDouble(const ExtendedBytes& bytes);

namespace exact {

// The conversions above done with big integers of the value's full size all the way, never through the
// power-of-five table: what the table-driven ones fall back on where the table cannot decide, and what they are
// checked against. Same results, bit for bit; hundreds of microseconds a value for extreme exponents.
std::string formatExtendedGeneral(const ExtendedBytes& bytes, int precision);
std::string formatExtendedForForm(const ExtendedBytes& bytes);
std::optional<ExtendedBytes> parseExtended(std::string_view text);

} // namespace exact

} // namespace quillbox
