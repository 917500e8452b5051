/*
 * Handles the frame around a binary form stream and the low-level conversions used inside it. For
 * reading, formStreamStart checks the header and signature and gives the offset of the first
 * record. For writing, appendResourceHeader puts down a header with a zero size and returns where
 * that field is; once the stream has been appended, patchResourceHeader fills it in. The rest
 * grows the output buffer, writes integers as bytes or digits, and converts between UTF-8 and
 * UTF-16.
 */
#include "FormStream.h"

#include "FormText.h"
#include "FormWalker.h"


namespace quillbox::form {

// The extra step is half the current size, held between 4096 and 65536: 1000 bytes get 4096 more,
// 20000 get 10000.
void OutputBuffer::grow(std::size_t n)
{
    const std::size_t size = this->size();
    // Steps grow with the output, so that a small one is not followed by a large run of zeros.
    const std::size_t step = std::clamp<std::size_t>(size / 2, 1 << 12, 1 << 16);
    // The resize may move the storage, so setPlaces must follow it, with the size taken
    // beforehand.
    out_.resize(size + n + slack + step);
    setPlaces(size);
}

std::size_t formStreamStart(std::string_view file)
{
    // Only the first 79 bytes are looked at for the header, as the form designer's own reader does.
    constexpr std::size_t headerArea = 79;
    const std::string_view area = file.substr(0, headerArea);
    // Bytes past the end read as 0, so a file cut off inside the name ends the loop below and then
    // fails the size check.
    const auto at = [&](std::size_t i) { return i < area.size() ? static_cast<unsigned char>(area[i]) : 0u; };
    if (at(0) != 0xFF || at(1) != 10 || at(2) != 0)
        fail(msg::invalidStreamFormat);
    std::size_t n = 0;
    while (3 + n < headerArea && at(3 + n) != 0)
        ++n;
    // A 75-byte name has its 0 at offset 78, the last one looked at; a longer name stops here.
    if (3 + n == headerArea)
        fail(msg::resourceNameTooLong);
    // Three lead bytes, the name, its 0, two flag bytes and four size bytes: a 6-byte name gives
    // 16, and the function returns 20.
    const std::size_t start = n + 10;  // name, its 0, flags and data size are skipped unread
    if (file.size() < start + signature.size())
        fail(msg::streamReadError);
    if (file.substr(start, signature.size()) != signature)
        fail(msg::invalidStreamFormat);
    return start + signature.size();
}

std::size_t resourceHeaderSize(std::string_view rootClassName)
{
    if (rootClassName.size() > maxResourceName)
        fail(msg::rootClassNameTooLong, rootClassName);
    return rootClassName.size() + 10;
}

void checkStreamSize(std::size_t streamSize)
{
    if (streamSize > 0xFFFFFFFFu)
        fail(msg::streamWriteError);
}

std::size_t appendResourceHeader(std::string& out, std::string_view rootClassName)
{
    // resourceHeaderSize fails on a name that is too long, so this must run before the first byte
    // is appended.
    out.reserve(out.size() + resourceHeaderSize(rootClassName));
    out += '\xFF';
    out += '\x0A';
    out += '\0';
    for (const char c : rootClassName)
        out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    out += '\0';
    out += '\x30';
    out += '\x10';
    const std::size_t sizeField = out.size();
    out.append(4, '\0');
    return sizeField;
}

void patchResourceHeader(std::string& out, std::size_t sizeField, std::size_t streamSize)
{
    checkStreamSize(streamSize);
    patchLittleEndian32(out, sizeField, static_cast<std::uint32_t>(streamSize));
}

// Overwrites four bytes that must already exist, lowest first: 0x01020304 becomes 04 03 02 01.
void patchLittleEndian32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (std::size_t k = 0; k < 4; ++k) {
        out[at + k] = static_cast<char>(value & 0xFFu);
        value >>= 8;
    }
}

void failUnsupportedValueCode(unsigned char code)
{
    std::string number;
    appendDecimal(number, code);
    fail(msg::unsupportedValueCode, number);
}

void appendLittleEndian32(std::string& out, std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value & 0xFFu), static_cast<char>((value >> 8) & 0xFFu),
                           static_cast<char>((value >> 16) & 0xFFu), static_cast<char>(value >> 24)};
    out.append(bytes, 4);
}

// Digits are written backwards from end, so the caller needs enough room in front of it; the do
// loop gives 0 its one digit.
char* decimalBefore(char* end, std::int64_t value)
{
    char* p = end;
    const bool negative = value < 0;
    // Adding 1 before negating keeps the smallest 64-bit value from overflowing; the 1 is put back
    // in unsigned arithmetic.
    auto magnitude = negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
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

// On false, units keeps whatever was appended before the bad sequence.
bool utf8ToUnits(std::string_view bytes, std::u16string& units)
{
    std::size_t k = 0;
    while (k < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[k]);
        if (b0 < 0x80) {
            units += static_cast<char16_t>(b0);
            ++k;
            continue;
        }
        const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
        // Length 0 is a continuation byte with no lead byte before it; the last test catches a
        // sequence cut off by the end.
        if (length == 0 || b0 > 0xF4 || k + length > bytes.size())
            return false;
        // The mask keeps the lead byte's payload: E2 82 AC starts with 2 and ends as 0x20AC.
        char32_t cp = b0 & (0x7Fu >> length);
        for (std::size_t j = 1; j < length; ++j) {
            const auto b = static_cast<unsigned char>(bytes[k + j]);
            if ((b & 0xC0u) != 0x80u)
                return false;
            cp = cp << 6 | (b & 0x3Fu);
        }
        // Overlong forms and values beyond the last code point would not come back as the same bytes.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[length] || cp > 0x10FFFF)
            return false;
        if (cp >= 0x10000) {
            // 0x1F600 leaves 0xF600, split into D83D and DE00.
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
        k += length;
    }
    return true;
}

void unitsToUtf8(std::u16string_view units, std::string& out)
{
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t cp = units[k];
        // A surrogate without its partner fails this test and is written alone as three bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[k + 1] - 0xDC00);
            ++k;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

} // namespace quillbox::form
