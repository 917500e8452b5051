#pragma once

#include <string_view>

namespace quillbox {

// Whether two names are the same for the duplicate tests: equal length, and no byte differs once the letters
// a to z are folded onto A to Z. Every other byte (accented letters included) compares by its code, so the
// test never depends on a locale.
bool isSameName(std::string_view a, std::string_view b);

// The order of the sorted lists (catalogue, file and directory listings): byte by byte, unsigned, with A to Z
// folded onto a to z, so that punctuation such as '_' sorts ahead of the letters as it does in a sorted list
// box. Names that are the same under this order keep their relative place (callers insert after equals).
bool lessIgnoringCase(std::string_view a, std::string_view b);

} // namespace quillbox
