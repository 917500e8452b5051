#include "files/FileIo.h"
#include "files/Handle.h"

#include "base/CheckedOutput.h"
#include "base/Error.h"

#include <functional>

namespace quillbox {

using namespace files;

namespace {

bool namesOpenDescriptor(std::string_view path)
{
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"})
        if (path.substr(0, prefix.size()) == prefix)
            return true;
    return path == "/dev/stdout" || path == "/dev/stderr";
}

} // namespace

namespace {

// Whether the output at path is a file replaced whole, rather than something written into as it is.
bool replacedWhole(const std::string& path)
{
    if (namesOpenDescriptor(path))
        return false;
    const FileKind kind = systemCalls().status(path, true).kind;
    return kind == FileKind::Missing || kind == FileKind::Regular || kind == FileKind::Directory;
}

// Opens what path names for writing into and gives its bytes from give (which calls the write it is given).
void writeInto(const std::string& path, const std::function<void(const CheckedOutput::Write&)>& give)
{
    // A FIFO waits for its reader, as any program's output into it does.
    const Opened opened = systemCalls().open(path, namesOpenDescriptor(path) ? OpenFor::OutputAppend : OpenFor::Output);
    if (opened.handle == noHandle)
        failFileCall(msg::cannotCreateFile, path, opened.error);
    OwnedHandle handle(opened.handle);
    give([&](std::string_view bytes) {
        if (const SystemError error = writeAll(handle.get(), bytes))
            failFileCall(msg::streamWriteError, path, error);
    });
    if (const SystemError error = handle.close())
        failFileCall(msg::streamWriteError, path, error);
}

} // namespace

void writeOutputFile(const std::string& path, std::string_view bytes)
{
    if (replacedWhole(path)) {
        replaceFile(path, bytes);
        return;
    }
    writeInto(path, [&](const CheckedOutput::Write& write) { write(bytes); });
}

void writeOutputFileAsMade(const std::string& path, const Producer& produce)
{
    if (replacedWhole(path)) {
        replaceFileAsMade(path, produce);
        return;
    }
    // Made once before it is opened, so that a failure writes nothing there.
    CheckedOutput output(produce);
    writeInto(path, [&](const CheckedOutput::Write& write) { output.writeTo(write); });
}

} // namespace quillbox
