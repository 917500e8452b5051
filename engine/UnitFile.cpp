/*
 * Loads a unit file into lines and saves lines back by handing the joined text to replaceFile.
 */
#include "UnitFile.h"

#include "Error.h"
#include "FileIo.h"

namespace quillbox {

Lines loadUnitFile(const std::string& path)
{
    return unitLinesFromBytes(readFile(path), path);
}

Lines unitLinesFromBytes(std::string_view bytes, const std::string& path)
{
    const std::string_view text = textBeforeCtrlZ(bytes);
    // Checked after the cut, so a NUL that textBeforeCtrlZ drops does not fail the load.
    if (text.find('\0') != std::string_view::npos)
        fail(msg::nulByteInFile, path);
    return splitLines(text);
}

void saveUnitFile(const std::string& path, const Lines& lines)
{
    replaceFile(path, joinLinesCrLf(lines));
}

} // namespace quillbox
