#pragma once

// Hand-built pieces of binary form files for the codec's tests, written independently of the codec.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quillbox::testsupport {

inline std::string shortString(std::string_view s)
{
    return std::string(1, static_cast<char>(s.size())) + std::string(s);
}

inline std::string le(std::uint32_t v, int bytes)
{
    std::string out;
    for (int k = 0; k < bytes; ++k, v >>= 8)
        out += static_cast<char>(v & 0xFF);
    return out;
}

inline std::string int8(int v) { return "\x02" + le(static_cast<std::uint32_t>(v), 1); }
inline std::string int16(int v) { return "\x03" + le(static_cast<std::uint32_t>(v), 2); }
inline std::string int32(std::int32_t v) { return "\x04" + le(static_cast<std::uint32_t>(v), 4); }
inline std::string str(std::string_view s) { return "\x06" + shortString(s); }
inline std::string ident(std::string_view s) { return "\x07" + shortString(s); }
inline const std::string falseValue = "\x08";
inline const std::string trueValue = "\x09";

inline std::string fromHex(std::string_view hex)
{
    std::string out;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16));
    return out;
}

// The bytes in upper-case hexadecimal, two digits each; any range of char or unsigned char.
template <typename Bytes>
std::string hexOf(const Bytes& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const auto c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

inline std::string extended(std::string_view hex) { return "\x05" + fromHex(hex); }
inline std::string binary(std::string_view bytes)
{
    return "\x0A" + le(static_cast<std::uint32_t>(bytes.size()), 4) + std::string(bytes);
}

inline std::string set(std::initializer_list<std::string_view> members)
{
    std::string out = "\x0B";
    for (auto m : members)
        out += shortString(m);
    return out + '\0';
}

inline std::string list(std::initializer_list<std::string> values)
{
    std::string out = "\x01";
    for (const auto& v : values)
        out += v;
    return out + '\0';
}

// n bytes, each unlike its neighbours (1, 8, 15, ...).
inline std::string bytesCounting(std::size_t n)
{
    std::string bytes;
    for (std::size_t k = 0; k < n; ++k)
        bytes += static_cast<char>(k * 7 + 1);
    return bytes;
}

// A long string value (code 12) of bytes.
inline std::string longStringOf(const std::string& bytes)
{
    return "\x0C" + le(static_cast<std::uint32_t>(bytes.size()), 4) + bytes;
}

// A wide string value (code 18) of units letters, every third with a high byte of 4: units beyond 255 among plain
// ones, so that its text mixes quoted runs and character codes over many lines.
inline std::string wideStringOfUnits(std::size_t units)
{
    std::string bytes;
    for (std::size_t k = 0; k < units; ++k)
        bytes += std::string{static_cast<char>('a' + k % 26), static_cast<char>(k % 3 == 0 ? 4 : 0)};
    return "\x12" + le(static_cast<std::uint32_t>(units), 4) + bytes;
}

inline std::string prop(std::string_view name, const std::string& value) { return shortString(name) + value; }

inline std::string object(std::string_view className, std::string_view name, const std::string& properties = {},
                          const std::string& children = {})
{
    return shortString(className) + shortString(name) + properties + '\0' + children + '\0';
}

// A complete file as this system writes it: header with the upper-cased root class name and the true size.
inline std::string formFile(const std::string& root, std::string_view resourceName = {})
{
    const std::string stream = "TPF0" + root;
    std::string name(resourceName);
    if (name.empty()) {
        name = root.substr(1, static_cast<unsigned char>(root[0]));
        for (auto& c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    }
    return "\xFF\x0A" + std::string(1, '\0') + name + std::string(1, '\0') + "\x30\x10"
           + le(static_cast<std::uint32_t>(stream.size()), 4) + stream;
}

// A form whose root has the one property P with the value (code and payload), and the text of such a form.
inline std::string formWith(const std::string& value)
{
    return formFile(object("TForm1", "Form1", prop("P", value)));
}

inline std::string textWith(std::string_view value)
{
    return "object Form1: TForm1\r\n  P = " + std::string(value) + "\r\nend\r\n";
}

} // namespace quillbox::testsupport
