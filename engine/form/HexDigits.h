#pragma once

// Hexadecimal digits both ways: the digits of binary blocks and of the bytes quoted in messages, and the values
// of the digits the text reader meets. Binary blocks are most of a large form, so the runs of digits are
// written and read sixteen bytes at a time where the processor has 16-byte registers (every x86-64 one does),
// else eight.

#include "form/ByteWords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace quillbox::form {

inline constexpr char hexDigits[] = "0123456789ABCDEF";

// The digits of bytes, high digit first, appended to out.
inline void appendHex(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        out += hexDigits[static_cast<unsigned char>(c) >> 4];
        out += hexDigits[static_cast<unsigned char>(c) & 15u];
    }
}


// The digits of bytes at p, high digit first, four bytes at a time: binary blocks are most of a large form.
// Returns the end of the digits.
inline char* writeHex(char* p, std::string_view bytes)
{
    std::size_t k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen bytes at a time where the processor has 16-byte registers (every x86-64 one does).
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i letterGap = _mm_set1_epi8('A' - '0' - 10);
    const auto digitsOf = [&](__m128i nibbles) {
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), letterGap);
        return _mm_add_epi8(_mm_add_epi8(nibbles, zero), letters);
    };
    for (; bytes.size() - k >= 16; k += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + k));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(in, 4), lowNibble);
        const __m128i low = _mm_and_si128(in, lowNibble);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), digitsOf(_mm_unpacklo_epi8(high, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), digitsOf(_mm_unpackhi_epi8(high, low)));
        p += 32;
    }
#endif
    for (; bytes.size() - k >= 4; k += 4) {
        std::uint32_t four;
        std::memcpy(&four, bytes.data() + k, 4);  // the platforms we build for are little-endian
        std::uint64_t x = four;
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFu;
        x = (x | (x << 8)) & 0x00FF00FF00FF00FFu;  // byte 2i holds byte i
        const std::uint64_t nibbles = ((x >> 4) & (eachByte * 0x0F)) | ((x & 0x000F000F000F000Fu) << 8);
        const std::uint64_t letters = ((nibbles + eachByte * 6) & (eachByte * 0x10)) >> 4;  // 1 from 10 on
        const std::uint64_t digits = nibbles + eachByte * '0' + letters * ('A' - '0' - 10);
        std::memcpy(p, &digits, 8);
        p += 8;
    }
    for (; k < bytes.size(); ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        *p++ = hexDigits[b >> 4];
        *p++ = hexDigits[b & 15u];
    }
    return p;
}

inline constexpr signed char hexDigitValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<signed char>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<signed char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<signed char>(c - 'a' + 10);
    return -1;
}

// Binary blocks are most of a large form's text: one look-up per digit instead of three comparisons.
inline constexpr auto hexValues = [] {
    std::array<signed char, 256> values{};
    for (unsigned c = 0; c < 256; ++c)
        values[c] = hexDigitValue(c);
    return values;
}();

inline signed char hexValue(char c)
{
    return hexValues[static_cast<unsigned char>(c)];
}

// The high bit of each byte of word (all below 128) that lies in lo to hi.
inline constexpr std::uint64_t bytesInRange(std::uint64_t word, unsigned lo, unsigned hi)
{
    return (word + eachByte * (128 - lo)) & ~(word + eachByte * (127 - hi)) & highBits;
}

// The high bit of each byte that is a letter A-F or a-f, or nothing where a byte is no hexadecimal digit.
inline constexpr std::optional<std::uint64_t> hexLetters(std::uint64_t word)
{
    if (word & highBits)
        return std::nullopt;
    const std::uint64_t digits = bytesInRange(word, '0', '9');
    const std::uint64_t letters = bytesInRange(word | eachByte * 0x20, 'a', 'f');
    if ((digits | letters) != highBits)
        return std::nullopt;
    return letters;
}

// The four bytes of eight hexadecimal digits, high digit first, given their letters.
inline constexpr std::uint32_t hexBytes(std::uint64_t word, std::uint64_t letters)
{
    const std::uint64_t values = (word & eachByte * 0x0F) + (letters >> 7) * 9;
    std::uint64_t t = ((values << 4) | (values >> 8)) & 0x00FF00FF00FF00FFu;
    t = (t | (t >> 8)) & 0x0000FFFF0000FFFFu;
    return static_cast<std::uint32_t>(t | (t >> 16));
}

#if defined(__SSE2__) || defined(_M_X64)
// Sixteen bytes at a time where the processor has 16-byte registers (every x86-64 one does): those of c that lie
// in lo to hi, all bits set. Bytes of 128 and above compare as negative, so they lie in no range of ASCII.
inline __m128i bytesInRange16(__m128i c, char lo, char hi)
{
    return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(lo - 1))),
                         _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(hi + 1)), c));
}

inline __m128i hexLetters16(__m128i c)
{
    return bytesInRange16(_mm_or_si128(c, _mm_set1_epi8(0x20)), 'a', 'f');
}

inline bool allHexDigits16(__m128i c, __m128i letters)
{
    return _mm_movemask_epi8(_mm_or_si128(bytesInRange16(c, '0', '9'), letters)) == 0xFFFF;
}
#endif

// The length of the run of digit pairs at run.
inline std::size_t hexPairsLength(const char* run, std::size_t rest)
{
    std::size_t k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; rest - k >= 16; k += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + k));
        if (!allHexDigits16(in, hexLetters16(in)))
            break;
    }
#endif
    while (rest - k >= 8 && hexLetters(load8(run + k)))
        k += 8;
    while (k + 1 < rest && hexValue(run[k]) >= 0 && hexValue(run[k + 1]) >= 0)
        k += 2;
    return k;
}

// Decodes the run of digit pairs at run into bytes, which has room for rest / 2; returns the run's length.
inline std::size_t decodeHexPairs(const char* run, std::size_t rest, char* bytes)
{
    std::size_t k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; rest - k >= 16; k += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + k));
        const __m128i letters = hexLetters16(in);
        if (!allHexDigits16(in, letters))
            break;
        const __m128i values = _mm_add_epi8(_mm_and_si128(in, _mm_set1_epi8(0x0F)),
                                            _mm_and_si128(letters, _mm_set1_epi8(9)));
        // Each 16-bit lane holds a pair, its high digit in the low byte.
        const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x0F)), 4),
                                           _mm_srli_epi16(values, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + k / 2), _mm_packus_epi16(pairs, pairs));
    }
#endif
    for (; rest - k >= 8; k += 8) {
        const std::uint64_t word = load8(run + k);
        const auto letters = hexLetters(word);
        if (!letters)
            break;
        const std::uint32_t four = hexBytes(word, *letters);
        std::memcpy(bytes + k / 2, &four, 4);
    }
    for (; k + 1 < rest && hexValue(run[k]) >= 0 && hexValue(run[k + 1]) >= 0; k += 2)
        bytes[k / 2] = static_cast<char>(hexValue(run[k]) << 4 | hexValue(run[k + 1]));
    return k;
}

} // namespace quillbox::form
