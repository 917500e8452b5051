#pragma once

// The C++ counterpart of uses clauses: the #include lines of a C++Builder form's header, read and added to
// without touching anything else of its text.

#include "uses/UsesClause.h"

#include <span>
#include <string_view>

namespace quillbox {

// For each class of needs that the header's code (outside comments, strings and preprocessor lines) names and
// does not declare itself, "#include <UNIT.hpp>" is added after the header's last #include of a .hpp in angle
// brackets that stands outside every #if/#ifdef/#ifndef block but the include guard (where every one stands in
// such a block, after the #endif that closes the last one's outermost block), unless an #include of the header or of its source already names the unit under either of its names
// (<Buttons.hpp>, <Vcl.Buttons.hpp>, <vcl\Buttons.hpp>, "Buttons.hpp", letter case ignored). The new line follows
// the style of the header's other #include <….hpp> lines: the scoped name where one of them names a scoped unit
// (<Vcl.StdCtrls.hpp>), their folder where they name one (<vcl\StdCtrls.hpp>), the plain name otherwise. A class
// whose unit is unknown, a header without an #include <….hpp> line, and one whose last such line stands in a block
// that never ends give warnings and leave the text alone.
// The names added and warned about are the include lines ("#include <Vcl.Buttons.hpp>"). headerLines and
// sourceLines are the lines without their breaks; a line put in is written after the line before it and
// lineBreak.
UsesUpdate updateIncludes(std::span<const std::string_view> headerLines,
                          std::span<const std::string_view> sourceLines, std::span<const UsesNeed> needs,
                          std::string_view lineBreak);

} // namespace quillbox
