/*
 * Lowers whole strings through one shared byte loop; the search folds only the text as it
 * compares, so its key must arrive already lowered.
 */
#include "base/AnsiCase.h"

namespace quillbox {

namespace {

// Branch-free and in place (no aliasing to rule out), so the compiler lowers many bytes at once.
void lowerBytes(char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = ansiLower(bytes[i]);
}

} // namespace

void ansiLowerInPlace(std::string& text)
{
    lowerBytes(text.data(), text.size());
}

void ansiLowerInto(std::string_view text, std::string& out)
{
    out.assign(text);
    lowerBytes(out.data(), out.size());
}

std::string ansiLower(std::string_view text)
{
    std::string lowered;
    ansiLowerInto(text, lowered);
    return lowered;
}

std::size_t findFolded(std::string_view loweredKey, std::string_view text, std::size_t from)
{
    // Turning away a longer key here keeps the unsigned subtraction for last from wrapping.
    if (loweredKey.empty() || loweredKey.size() > text.size())
        return std::string_view::npos;
    const auto first = static_cast<unsigned char>(loweredKey.front());
    const std::string_view rest = loweredKey.substr(1);
    // For a 3-byte key in 10 bytes last is 7; a from of 8 skips the loop and gives npos.
    const std::size_t last = text.size() - loweredKey.size();
    for (std::size_t at = from; at <= last; ++at) {
        if (ansiLowerTable[static_cast<unsigned char>(text[at])] == first && occursFoldedAt(rest, text, at + 1))
            return at;
    }
    return std::string_view::npos;
}

} // namespace quillbox
