#include "FormStream.h"

#include "FormText.h"

#include <algorithm>

namespace quillbox::form {

std::size_t formStreamStart(std::string_view file)
{
    // Only the first 79 bytes are looked at for the header, as the form designer's own reader does.
    constexpr std::size_t headerArea = 79;
    const std::string_view area = file.substr(0, headerArea);
    const auto at = [&](std::size_t i) { return i < area.size() ? static_cast<unsigned char>(area[i]) : 0u; };
    if (at(0) != 0xFF || at(1) != 10 || at(2) != 0)
        fail(msg::invalidStreamFormat);
    std::size_t n = 0;
    while (3 + n < headerArea && at(3 + n) != 0)
        ++n;
    if (3 + n == headerArea)
        fail(msg::resourceNameTooLong);
    const std::size_t start = n + 10;  // name, its 0, flags and data size are skipped unread
    if (file.size() < start + signature.size())
        fail(msg::streamReadError);
    if (file.substr(start, signature.size()) != signature)
        fail(msg::invalidStreamFormat);
    return start + signature.size();
}

std::size_t appendResourceHeader(std::string& out, std::string_view rootClassName)
{
    if (rootClassName.size() > maxResourceName)
        fail(msg::rootClassNameTooLong, rootClassName);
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
    if (streamSize > 0xFFFFFFFFu)
        fail(msg::streamWriteError);
    patchLittleEndian32(out, sizeField, static_cast<std::uint32_t>(streamSize));
}

void patchLittleEndian32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (std::size_t k = 0; k < 4; ++k) {
        out[at + k] = static_cast<char>(value & 0xFFu);
        value >>= 8;
    }
}

bool isName(std::string_view text)
{
    if (text.empty() || !isNameStart(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) { return isNameChar(static_cast<unsigned char>(c)); });
}

bool isDottedName(std::string_view text)
{
    for (;;) {
        const std::size_t dot = text.find('.');
        if (!isName(text.substr(0, dot)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        text.remove_prefix(dot + 1);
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

void appendDecimal(std::string& out, std::int64_t value)
{
    char buffer[24];
    char* p = buffer + sizeof buffer;
    const bool negative = value < 0;
    auto magnitude = negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    out.append(p, static_cast<std::size_t>(buffer + sizeof buffer - p));
}

void appendInteger(std::string& out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    if (value >= -128 && value <= 127) {
        out += static_cast<char>(codeInt8);
        out += static_cast<char>(bits & 0xFFu);
    } else if (value >= -32768 && value <= 32767) {
        out += static_cast<char>(codeInt16);
        out += static_cast<char>(bits & 0xFFu);
        out += static_cast<char>((bits >> 8) & 0xFFu);
    } else {
        out += static_cast<char>(codeInt32);
        appendLittleEndian32(out, bits);
    }
}

} // namespace quillbox::form
