#include "files/FileIo.h"
#include "files/FileSource.h"
#include "files/Handle.h"

#include "base/Error.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace quillbox {

using namespace files;

namespace {

thread_local StampOfRead* innermostStampOfRead = nullptr;

// The file read at path has been read whole through handle: a StampOfRead of path notes its stamp, which must be
// the one it was opened with.
void noteStampOfRead(const std::string& path, Handle handle, const Status& opened)
{
    StampOfRead* const scope = innermostStampOfRead;
    if (!scope || scope->path() != path)
        return;
    const Status now = systemCalls().status(handle);
    if (now.kind != FileKind::Regular || !now.stamp.unchangedFrom(opened.stamp))
        fail(msg::fileChangedDuringSwap, path);
    scope->note(now.stamp);
}

// Opens the regular file at path, after making sure that it is one, so that opening can neither block (a FIFO)
// nor touch a device; the handle is checked to be that very file.
OwnedHandle openRegularFile(const std::string& path, bool forUpdate, Status& opened)
{
    const Status seen = systemCalls().status(path, true);
    if (seen.kind != FileKind::Regular || (forUpdate && !seen.writeBit))
        failFileCall(msg::cannotOpenFile, path, seen.error);
    const Opened file = systemCalls().open(path, forUpdate ? OpenFor::Update : OpenFor::Reading);
    if (file.handle == noHandle)
        failFileCall(msg::cannotOpenFile, path, file.error);
    OwnedHandle handle(file.handle);
    opened = systemCalls().status(handle.get());
    if (opened.kind != FileKind::Regular || !opened.stamp.sameFile(seen.stamp))
        failFileCall(msg::cannotOpenFile, path, opened.error);
    return handle;
}

// The rest of the file after the head already read: one allocation of the size the system gives, and growth
// only for files whose size it does not know (those of /proc report 0).
std::string readContent(Handle handle, const std::string& path, std::uint64_t size, std::string_view head)
{
    return withOutOfMemoryReported([&]() -> std::string {
        if (size > std::numeric_limits<std::size_t>::max())
            throw std::bad_alloc();
        std::string content;
        content.resize(std::max<std::size_t>(static_cast<std::size_t>(size), head.size()));
        std::copy(head.begin(), head.end(), content.begin());
        const Transfer got = readFully(handle, content.data() + head.size(), content.size() - head.size());
        if (got.error != 0)
            failFileCall(msg::streamReadError, path, got.error);
        content.resize(head.size() + got.count);
        if (content.size() < size)
            return content;  // it shrank meanwhile: what is there is what we read
        char block[65536];
        for (;;) {
            const Transfer more = readFully(handle, block, sizeof block);
            if (more.error != 0)
                failFileCall(msg::streamReadError, path, more.error);
            content.append(block, more.count);
            if (more.count < sizeof block)
                return content;
        }
    });
}

std::string readRegularFile(const std::string& path, bool forUpdate, HeadCheck checkHead)
{
    Status opened;
    const OwnedHandle handle = openRegularFile(path, forUpdate, opened);
    const std::uint64_t size = opened.stamp.size;
    std::string content;
    if (!checkHead) {
        content = readContent(handle.get(), path, size, {});
    } else {
        char head[4096];
        const Transfer got = readFully(handle.get(), head, sizeof head);
        if (got.error != 0)
            failFileCall(msg::streamReadError, path, got.error);
        const std::string_view headBytes(head, got.count);
        checkHead(headBytes, std::max<std::uint64_t>(size, headBytes.size()));
        content = readContent(handle.get(), path, size, headBytes);
    }
    noteStampOfRead(path, handle.get(), opened);
    return content;
}

} // namespace

std::optional<FileStamp> fileStamp(const std::string& path)
{
    const Status status = systemCalls().status(path, true);
    if (status.kind == FileKind::Missing)
        return std::nullopt;
    return status.stamp;
}

bool fileExists(const std::string& path)
{
    return systemCalls().status(path, true).kind == FileKind::Regular;
}

std::string readFile(const std::string& path, HeadCheck checkHead)
{
    return readRegularFile(path, false, checkHead);
}

std::string readFileForUpdate(const std::string& path, HeadCheck checkHead)
{
    return readRegularFile(path, true, checkHead);
}

StampOfRead::StampOfRead(std::string path) : path_(std::move(path)), outer_(innermostStampOfRead)
{
    innermostStampOfRead = this;
}

StampOfRead::~StampOfRead()
{
    innermostStampOfRead = outer_;
}

const FileStamp& StampOfRead::stamp() const
{
    if (!stamp_)
        fail(msg::fileChangedDuringSwap, path_);
    return *stamp_;
}

FileSource::FileSource(const std::string& path, HeadCheck checkHead) : path_(path)
{
    Status opened;
    handle_ = openRegularFile(path, false, opened);
    stamp_ = opened.stamp;
    if (checkHead) {
        char head[4096];
        const Transfer got = readFully(handle_.get(), head, sizeof head);
        if (got.error != 0)
            failFileCall(msg::streamReadError, path, got.error);
        head_.assign(head, got.count);
        position_ = got.count;
        checkHead(head_, std::max<std::uint64_t>(stamp_.size, head_.size()));
    }
}

std::size_t FileSource::read(char* into, std::size_t size)
{
    if (headGiven_ < head_.size()) {
        const std::size_t n = std::min(size, head_.size() - headGiven_);
        std::memcpy(into, head_.data() + headGiven_, n);
        headGiven_ += n;
        return n;
    }
    const Transfer got = systemCalls().read(handle_.get(), into, size);
    if (got.error != 0)
        failFileCall(msg::streamReadError, path_, got.error);
    position_ += got.count;
    // The end must be where it was when the file was opened, and the file as it was then. A size of 0 is a size
    // the system does not know (files of /proc): what is there is what is read, as readFile reads it.
    if (got.count == 0 && stamp_.size != 0) {
        if (position_ != stamp_.size)
            fail(msg::fileChangedDuringConversion, path_);
        checkUnchanged();
    }
    return got.count;
}

void FileSource::rewind()
{
    const SystemError error = systemCalls().rewind(handle_.get());
    if (error != 0)
        failFileCall(msg::streamReadError, path_, error);
    position_ = 0;
    head_.clear();
    headGiven_ = 0;
}

std::optional<std::uint64_t> FileSource::size() const
{
    if (stamp_.size == 0)
        return std::nullopt;
    return stamp_.size;
}

void FileSource::checkUnchanged() const
{
    const Status now = systemCalls().status(handle_.get());
    if (now.kind != FileKind::Regular || !now.stamp.unchangedFrom(stamp_))
        fail(msg::fileChangedDuringConversion, path_);
}

} // namespace quillbox
