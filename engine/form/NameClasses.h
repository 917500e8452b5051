#pragma once

// Which bytes make the names of the text form, for the walk that refuses names the text cannot carry and for the
// tokenizer that reads them.

#include "form/FormStream.h"

#include <array>
#include <string_view>

namespace quillbox::form {

// Names of the text form: a name token, where a byte of 128 and above counts as a letter (such names are
// written in a text that starts with a UTF-8 byte order mark). One look-up per character.
inline constexpr unsigned char nameStartClass = 1, nameCharClass = 2, highByteClass = 4;
constexpr std::array<unsigned char, 256> makeNameClasses(bool highBytesAreLetters)
{
    std::array<unsigned char, 256> classes{};
    for (unsigned c = 0; c < 256; ++c) {
        const auto u = static_cast<unsigned char>(c);
        const bool high = u >= 0x80;
        const bool letter = high && highBytesAreLetters;
        classes[c] = static_cast<unsigned char>((isNameStart(u) || letter ? nameStartClass : 0)
                                                | (isNameChar(u) || letter ? nameCharClass : 0)
                                                | (high ? highByteClass : 0));
    }
    return classes;
}
inline constexpr auto nameClasses = makeNameClasses(true);
inline constexpr auto plainNameClasses = makeNameClasses(false);  // a text without a byte order mark

inline unsigned char nameClass(char c)
{
    return nameClasses[static_cast<unsigned char>(c)];
}

// Whether text is one name; high is set where it holds a byte of 128 or above.
inline bool isFormName(std::string_view text, bool& high)
{
    if (text.empty() || !(nameClass(text[0]) & nameStartClass))
        return false;
    unsigned char all = nameCharClass;
    unsigned char any = 0;
    for (const char c : text) {
        const unsigned char k = nameClass(c);
        all &= k;
        any |= k;
    }
    high = high || (any & highByteClass) != 0;
    return all != 0;
}

// Names joined by single dots ("Font.Color"), in one pass.
inline bool isDottedFormName(std::string_view text, bool& high)
{
    // Most names hold no dot: those are checked as one name, without looking for dots.
    bool nameHigh = false;
    if (isFormName(text, nameHigh)) {
        high = high || nameHigh;
        return true;
    }
    bool nameStarts = true;
    unsigned char any = 0;
    for (const char c : text) {
        if (c == '.') {
            if (nameStarts)
                return false;
            nameStarts = true;
            continue;
        }
        const unsigned char k = nameClass(c);
        if (!(k & (nameStarts ? nameStartClass : nameCharClass)))
            return false;
        any |= k;
        nameStarts = false;
    }
    if (nameStarts)
        return false;  // empty, or ends with a dot
    high = high || (any & highByteClass) != 0;
    return true;
}

} // namespace quillbox::form
