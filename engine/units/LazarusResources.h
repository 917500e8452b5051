#pragma once

// Lazarus resource files (.lrs): the Pascal text an old Lazarus unit includes ({$I main.lrs}) to register its
// form's data at start-up, LazarusResources.Add('TForm1','FORMDATA',[ 'TPF0'#6'TForm1'... +'...' ]); with the
// binary form stream written as a Pascal string literal.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// One LazarusResources.Add call of a resource file's text.
struct LazarusResource {
    std::string name;  // 'TForm1', decoded
    // The literal of its name, as literalBegin and literalEnd stand for its data's.
    std::size_t nameBegin = 0;
    std::size_t nameEnd = 0;
    std::string type;  // 'FORMDATA', decoded
    // The literal of its data: from the first quoted part or #code of the first piece up to the end of the last
    // piece (the brackets and what stands around them are not part of it).
    std::size_t literalBegin = 0;
    std::size_t literalEnd = 0;
    std::string data;  // the bytes the literal stands for
};

// Every LazarusResources.Add call of text (comments and strings around them skipped), in order. Nothing when a
// call does not read as a name, a type and a bracketed literal of quoted parts and #codes joined with + (or ,):
// such a file is not one this code can rewrite safely.
std::optional<std::vector<LazarusResource>> lazarusResourcesOf(std::string_view text);

// The bytes of a Pascal string literal: quoted parts ('it''s'), #N and #$HH codes of bytes, pieces joined with +
// (or with , as the items of an open array) over blanks, line breaks and comments. Nothing when it is none.
std::optional<std::string> decodePascalLiteral(std::string_view literal);

// How a literal is laid out over its lines: the widest line, the text before each continuation line's first
// piece, where the joining + stands, and the line break.
struct LiteralLayout {
    std::size_t width = 80;
    std::size_t firstColumn = 0;  // where the first piece starts on its line
    std::string indent = "  ";
    bool plusAtLineEnd = false;  // 'abc'+ at the end of a line rather than +'abc' at the start of the next
    std::string lineBreak = "\n";
};

// The layout of the literal text[begin, end): the width of its widest line (the first counted from its line's
// start), the indentation of its second line, the place of its +, and its first line break (the text's first,
// where the literal is one line).
LiteralLayout literalLayoutOf(std::string_view text, std::size_t begin, std::size_t end);

// The literal of bytes in layout: printable ASCII in quoted parts (a quote doubled), every other byte as #N,
// each line filled up to the width (a part never cut inside a #N or a doubled quote) and the next line begun
// with the indentation and +. decodePascalLiteral(encodePascalLiteral(b, l)) == b.
std::string encodePascalLiteral(std::string_view bytes, const LiteralLayout& layout);

// The resource files a unit's text includes: the names of its {$I NAME.lrs} and {$INCLUDE NAME.lrs} directives
// (quotes taken off), in order, those in comments and strings left out.
std::vector<std::string> resourceIncludesOf(std::string_view unitText);

} // namespace quillbox
