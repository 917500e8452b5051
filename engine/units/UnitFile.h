#pragma once

#include "base/TextLines.h"
#include "base/Messages.h"
#include "units/UnitKinds.h"

#include <concepts>
#include <string>
#include <string_view>

namespace quillbox {

// The lines of the unit file at path: the text up to the first Ctrl-Z, split at CR LF, lone LF and lone CR,
// with every other byte kept and no line cut. "Cannot open file %s" when it cannot be read; a NUL byte before
// any Ctrl-Z is refused with msg::nulByteInFile.
Lines loadUnitFile(const std::string& path);

// The same for the bytes of a unit file already read; path only names the file in the message.
Lines unitLinesFromBytes(std::string_view bytes, const std::string& path);

// The lines of a unit file of the kind's text rules, held in one buffer with every byte read: the text up to its
// end (TextEnd) is split into lines; what comes after the end is kept as it is and belongs to no line. A NUL
// byte within the text is refused (msg::nulByteInFile) where the kind refuses it.
LineBuffer loadUnitLines(const std::string& path, const UnitKind& kind = pascalUnit());
LineBuffer unitLineBufferFromBytes(std::string bytes, const std::string& path, const UnitKind& kind = pascalUnit());

// Fails as loadUnitLines would for the unit file at path, without splitting it into lines.
void checkUnitFileLoads(const std::string& path, const UnitKind& kind = pascalUnit());
// The same for the bytes of a unit file already read, as unitLineBufferFromBytes would.
void checkUnitTextLoads(std::string_view bytes, const std::string& path, const UnitKind& kind = pascalUnit());

// The bytes a loaded unit is written back as: the bytes read with each replaced line in its place, every break
// and every byte outside the lines (after a Ctrl-Z) as read. A unit in which nothing was replaced gives the very
// bytes read.
std::string unitFileBytes(const LineBuffer& lines);

// Writes unitFileBytes(lines) through a safe replacement of the file at path.
void saveUnitLineBuffer(const std::string& path, const LineBuffer& lines);

// Writes every line followed by CR LF, nothing else, through a safe replacement of the file at path: a unit made
// of these lines.
void saveUnitFile(const std::string& path, const Lines& lines);

// The loaded unit written back as saveUnitLineBuffer writes it. A template only so that a braced list still
// means Lines.
template <std::same_as<LineBuffer> Buffer>
void saveUnitFile(const std::string& path, const Buffer& lines)
{
    saveUnitLineBuffer(path, lines);
}

} // namespace quillbox
