// The unit-file loader on arbitrary bytes. Loading either refuses with the system's own error (a NUL byte)
// or gives lines that hold no line break and together are the text before any Ctrl-Z; the text that saving
// writes for those lines loads as the same lines, and a unit loaded into one buffer is written back as the very
// bytes read.

#include "base/Error.h"
#include "FuzzCheck.h"
#include "base/TextLines.h"
#include "units/UnitFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    using namespace quillbox;
    const std::string_view input = fuzz::bytesOf(data, size);
    const std::string path = "UNIT.pas";
    Lines lines;
    try {
        lines = unitLinesFromBytes(input, path);
    } catch (const Error& e) {
        fuzz::require(textBeforeCtrlZ(input).find('\0') != std::string_view::npos,
                      "a unit file without a NUL byte was refused", e.what());
        fuzz::require(e.what() == formatMessage(msg::nulByteInFile, path), "the refusal does not name the file",
                      e.what());
        return 0;
    }
    std::string joined;
    for (const auto& line : lines) {
        fuzz::require(line.find_first_of("\r\n") == std::string::npos, "a line holds a line break");
        fuzz::require(line.find('\x1A') == std::string::npos, "a line holds a Ctrl-Z");
        joined += line;
    }
    std::string expected;
    for (const char c : textBeforeCtrlZ(input))
        if (c != '\r' && c != '\n')
            expected += c;
    fuzz::require(joined == expected, "bytes of a line were lost or added");
    fuzz::require(unitLinesFromBytes(joinLinesCrLf(lines), path) == lines,
                  "saved lines do not load back as the same lines");
    const LineBuffer buffer = unitLineBufferFromBytes(std::string(input), path);
    fuzz::require(buffer.toLines() == lines, "the buffer's lines are not the unit's lines");
    fuzz::require(unitFileBytes(buffer) == input, "an unchanged unit is not written back as read");
    return 0;
}
