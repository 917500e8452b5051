#include "units/UnitFile.h"

#include "base/Error.h"
#include "files/FileIo.h"

namespace quillbox {

namespace {

// The text of a unit file by the kind's rules: the bytes up to the end of the text, refused when they hold a
// NUL byte and the kind refuses one.
std::string_view unitText(std::string_view bytes, const std::string& path, const UnitKind& kind)
{
    const std::string_view text = kind.end == TextEnd::CtrlZ ? textBeforeCtrlZ(bytes) : bytes;
    if (kind.refusesNul && text.find('\0') != std::string_view::npos)
        fail(msg::nulByteInFile, path);
    return text;
}

} // namespace

Lines loadUnitFile(const std::string& path)
{
    return unitLinesFromBytes(readFile(path), path);
}

Lines unitLinesFromBytes(std::string_view bytes, const std::string& path)
{
    return splitLines(unitText(bytes, path, pascalUnit()));
}

LineBuffer loadUnitLines(const std::string& path, const UnitKind& kind)
{
    return unitLineBufferFromBytes(readFile(path), path, kind);
}

LineBuffer unitLineBufferFromBytes(std::string bytes, const std::string& path, const UnitKind& kind)
{
    const std::size_t end = unitText(bytes, path, kind).size();
    return LineBuffer(std::move(bytes), 0, end);
}

void checkUnitFileLoads(const std::string& path, const UnitKind& kind)
{
    checkUnitTextLoads(readFile(path), path, kind);
}

void checkUnitTextLoads(std::string_view bytes, const std::string& path, const UnitKind& kind)
{
    static_cast<void>(unitText(bytes, path, kind));
}

std::string unitFileBytes(const LineBuffer& lines)
{
    return lines.textWithReplacedLines();
}

void saveUnitFile(const std::string& path, const Lines& lines)
{
    replaceFile(path, joinLinesCrLf(lines));
}

void saveUnitLineBuffer(const std::string& path, const LineBuffer& lines)
{
    replaceFile(path, unitFileBytes(lines));
}

} // namespace quillbox
