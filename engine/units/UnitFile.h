#pragma once

#include "base/TextLines.h"
#include "base/Messages.h"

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

// The same lines, held in one buffer with the bytes read.
LineBuffer loadUnitLines(const std::string& path);
LineBuffer unitLineBufferFromBytes(std::string bytes, const std::string& path);

// Fails as loadUnitFile would for the unit file at path, without splitting it into lines.
void checkUnitFileLoads(const std::string& path);

// Writes every line followed by CR LF, nothing else, through a safe replacement of the file at path.
void saveUnitFile(const std::string& path, const Lines& lines);
void saveUnitLineBuffer(const std::string& path, const LineBuffer& lines);

// The same for a LineBuffer. A template only so that a braced list still means Lines.
template <std::same_as<LineBuffer> Buffer>
void saveUnitFile(const std::string& path, const Buffer& lines)
{
    saveUnitLineBuffer(path, lines);
}

} // namespace quillbox
