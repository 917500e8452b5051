#pragma once

// UTF-8 and UTF-16, as the wide strings of forms need them.

#include <string>
#include <string_view>

namespace quillbox {

// UTF-16 units of UTF-8 bytes; false where the bytes are not UTF-8 (a surrogate encoded on its own counts as
// UTF-8 here, so that it is kept as its unit).
bool utf8ToUnits(std::string_view bytes, std::u16string& units);

// The unit of a code point below 0x10000, or the surrogate pair of one beyond, appended to units.
inline void appendUnitsOf(char32_t codePoint, std::u16string& units)
{
    if (codePoint >= 0x10000) {
        units += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
        units += static_cast<char16_t>(codePoint);
    }
}
void unitsToUtf8(std::u16string_view units, std::string& out);

} // namespace quillbox
