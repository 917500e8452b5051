/*
 * Converts text between UTF-8 bytes and UTF-16 units, each direction appending to the caller's
 * string. Decoding stops at the first malformed sequence, while encoding accepts any units.
 */
#include "base/Utf16.h"

namespace quillbox {

// On false, units keeps whatever was decoded before the bad sequence.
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
        // A continuation byte in lead position gets length 0; the size test keeps the loop below
        // inside bytes.
        const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
        if (length == 0 || b0 > 0xF4 || k + length > bytes.size())
            return false;
        // The mask keeps the lead's payload bits: E2 82 AC has length 3, mask 0x0F, and yields
        // 0x20AC.
        char32_t cp = b0 & (0x7Fu >> length);
        for (std::size_t j = 1; j < length; ++j) {
            const auto b = static_cast<unsigned char>(bytes[k + j]);
            if ((b & 0xC0u) != 0x80u)
                return false;
            cp = cp << 6 | (b & 0x3Fu);
        }
        // Overlong forms and values beyond the last code point would not come back as the same bytes.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // F4 90 80 80 passes the lead test but gives 0x110000, so the upper bound is needed too.
        if (cp < smallest[length] || cp > 0x10FFFF)
            return false;
        appendUnitsOf(cp, units);
        k += length;
    }
    return true;
}

void unitsToUtf8(std::u16string_view units, std::string& out)
{
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t cp = units[k];
        // An unpaired surrogate fails this test and is written as three bytes below.
        if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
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

} // namespace quillbox
