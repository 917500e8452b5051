#include "AnsiCase.h"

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

} // namespace quillbox
