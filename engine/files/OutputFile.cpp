#include "files/FileIo.h"
#include "files/Handle.h"

#include "base/Error.h"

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

void writeOutputFile(const std::string& path, std::string_view bytes)
{
    const bool descriptor = namesOpenDescriptor(path);
    if (!descriptor) {
        const FileKind kind = systemCalls().status(path, true).kind;
        if (kind == FileKind::Missing || kind == FileKind::Regular || kind == FileKind::Directory) {
            replaceFile(path, bytes);
            return;
        }
    }
    // A FIFO waits for its reader, as any program's output into it does.
    const Opened opened = systemCalls().open(path, descriptor ? OpenFor::OutputAppend : OpenFor::Output);
    if (opened.handle == noHandle)
        failFileCall(msg::cannotCreateFile, path, opened.error);
    OwnedHandle handle(opened.handle);
    if (const SystemError error = writeAll(handle.get(), bytes))
        failFileCall(msg::streamWriteError, path, error);
    if (const SystemError error = handle.close())
        failFileCall(msg::streamWriteError, path, error);
}

} // namespace quillbox
