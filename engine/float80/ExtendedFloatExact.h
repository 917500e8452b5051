#pragma once

#include "float80/ExtendedFloat.h"

namespace quillbox::exact {

// The conversions of ExtendedFloat.h done with big integers of the value's full size all the way, never
// through the power-of-five table: what the table-driven ones fall back on where the table cannot decide,
// and what they are checked against. Same results, bit for bit; hundreds of microseconds a value for
// extreme exponents.
std::string formatExtendedGeneral(const ExtendedBytes& bytes, int precision);
std::string formatExtendedForForm(const ExtendedBytes& bytes);
std::optional<ExtendedBytes> parseExtended(std::string_view text);

} // namespace quillbox::exact
