#include "units/UnitFile.h"

#include "base/Error.h"
#include "files/FileIo.h"

namespace quillbox {

Lines loadUnitFile(const std::string& path)
{
    return unitLinesFromBytes(readFile(path), path);
}

namespace {

// The text of a unit file: the bytes up to the first Ctrl-Z, refused when they hold a NUL byte.
std::string_view unitText(std::string_view bytes, const std::string& path)
{
    const std::string_view text = textBeforeCtrlZ(bytes);
    if (text.find('\0') != std::string_view::npos)
        fail(msg::nulByteInFile, path);
    return text;
}

} // namespace

Lines unitLinesFromBytes(std::string_view bytes, const std::string& path)
{
    return splitLines(unitText(bytes, path));
}

LineBuffer loadUnitLines(const std::string& path)
{
    return unitLineBufferFromBytes(readFile(path), path);
}

LineBuffer unitLineBufferFromBytes(std::string bytes, const std::string& path)
{
    bytes.resize(unitText(bytes, path).size());
    return LineBuffer(std::move(bytes));
}

void checkUnitFileLoads(const std::string& path)
{
    static_cast<void>(unitText(readFile(path), path));
}

void saveUnitFile(const std::string& path, const Lines& lines)
{
    replaceFile(path, joinLinesCrLf(lines));
}

void saveUnitLineBuffer(const std::string& path, const LineBuffer& lines)
{
    replaceFile(path, joinLinesCrLf(lines));
}

} // namespace quillbox
