/*
 * Compares names through two folds of the ASCII letters, one upwards for equality and one
 * downwards for order.
 */
#include "base/SameName.h"

#include <algorithm>

namespace quillbox {
namespace {

unsigned char foldUpper(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

unsigned char foldLower(char c)
{
    // Unsigned bytes put codes from 128 up after the letters. Folding down keeps '_' (95) ahead of
    // 'a' (97); folded up, it would follow 'Z' (90).
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

} // namespace

bool isSameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldUpper(x) == foldUpper(y); });
}

bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return foldLower(x) < foldLower(y); });
}

} // namespace quillbox
