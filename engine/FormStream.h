#pragma once

// The byte layout of binary form files: the resource header, the form stream's value codes and a bounds-checked
// cursor for reading it. Shared by the conversions and the tree reader.

#include "Error.h"
#include "ExtendedFloat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace quillbox::form {

enum ValueCode : unsigned char {
    codeEndOfList = 0,
    codeList = 1,
    codeInt8 = 2,
    codeInt16 = 3,
    codeInt32 = 4,
    codeExtended = 5,
    codeString = 6,
    codeIdentifier = 7,
    codeFalse = 8,
    codeTrue = 9,
    codeBinary = 10,
    codeSet = 11,
};

inline constexpr std::string_view signature = "TPF0";

// Objects and list values together may nest this deep; both directions use the same bound, so whatever one
// of them reads the other reads back. Real forms stay far below it, and the bound keeps recursion small.
inline constexpr int maxNesting = 256;

// The reader finds the end of the resource name only within the first 79 bytes of a file, so a written
// header's name (the root class name) must end there too.
inline constexpr std::size_t maxResourceName = 75;

// The text reader's window: a longer line of text cannot be read back.
inline constexpr std::size_t maxTextLine = 4094;

inline constexpr std::size_t maxShortString = 255;

// Reads the form stream from a position, failing with "Stream read error" where the bytes run out. Lengths
// are checked against what is left before anything is taken, so a bad length costs no memory.
class ByteReader {
public:
    ByteReader(std::string_view data, std::size_t position)
        : p_(data.data() + position), end_(data.data() + data.size())
    {
    }

    unsigned char byte()
    {
        if (p_ == end_)
            fail(msg::streamReadError);
        return static_cast<unsigned char>(*p_++);
    }

    std::string_view take(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - p_) < n)
            fail(msg::streamReadError);
        const std::string_view bytes(p_, n);
        p_ += n;
        return bytes;
    }

    std::string_view shortString() { return take(byte()); }

    std::int32_t int8() { return static_cast<std::int8_t>(byte()); }
    std::int32_t int16() { return static_cast<std::int16_t>(littleEndian(take(2))); }
    std::int32_t int32() { return static_cast<std::int32_t>(littleEndian(take(4))); }
    std::uint32_t uint32() { return littleEndian(take(4)); }

    ExtendedBytes extended()
    {
        ExtendedBytes bytes;
        std::memcpy(bytes.data(), take(bytes.size()).data(), bytes.size());
        return bytes;
    }

private:
    static std::uint32_t littleEndian(std::string_view bytes)
    {
        std::uint32_t v = 0;
        for (std::size_t k = bytes.size(); k-- > 0;)
            v = (v << 8) | static_cast<unsigned char>(bytes[k]);
        return v;
    }

    const char* p_;
    const char* end_;
};

// The offset of the root object record: after the resource header and the checked signature.
std::size_t formStreamStart(std::string_view file);

// Appends the resource header for a form stream whose root class name is given, with a data size of 0 to be
// patched by patchResourceHeader once the stream is complete. Returns the offset of the size field.
std::size_t appendResourceHeader(std::string& out, std::string_view rootClassName);
void patchResourceHeader(std::string& out, std::size_t sizeField, std::size_t streamSize);

// "Unsupported property value type N" for a value code the form stream does not define.
[[noreturn]] void failUnsupportedValueCode(unsigned char code);

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// Whether text is one name token of the text form.
bool isName(std::string_view text);

// Whether text is names joined by single dots ("Font.Color").
bool isDottedName(std::string_view text);

void appendLittleEndian32(std::string& out, std::uint32_t value);
void patchLittleEndian32(std::string& out, std::size_t at, std::uint32_t value);

// Runs a conversion that appends to output. On failure output is as it was: nothing converted is kept.
template <typename Convert>
void convertInto(std::string& output, std::size_t expectedSize, Convert&& convert)
{
    const std::size_t oldSize = output.size();
    try {
        output.reserve(oldSize + expectedSize + 64);
        convert();
    } catch (const std::bad_alloc&) {
        output.resize(oldSize);
        fail(msg::outOfMemory);
    } catch (...) {
        output.resize(oldSize);
        throw;
    }
}

// Decimal digits, "-" in front of a negative value; never through the locale.
void appendDecimal(std::string& out, std::int64_t value);

// Appends the value with the smallest integer code that holds it.
void appendInteger(std::string& out, std::int32_t value);

} // namespace quillbox::form
