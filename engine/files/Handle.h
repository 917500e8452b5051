#pragma once

// What the parts of the file layer share: an open handle closed when it goes, whole reads and writes, paths
// taken apart, and the failure of a file call with the system's reason kept.

#include "files/SystemCalls.h"

#include <string>
#include <string_view>
#include <utility>

namespace quillbox::files {

// An open file, closed when it goes.
class OwnedHandle {
public:
    explicit OwnedHandle(Handle handle = noHandle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, noHandle)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle()
    {
        if (handle_ != noHandle)
            systemCalls().close(handle_);
    }
    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != noHandle; }
    // The handle, no longer closed by this.
    Handle release() { return std::exchange(handle_, noHandle); }
    // Closes now; the error of the close, which may be the first sign that a write did not reach the disk.
    SystemError close()
    {
        const Handle handle = std::exchange(handle_, noHandle);
        return handle == noHandle ? 0 : systemCalls().close(handle);
    }

private:
    Handle handle_;
};

// Reads until count bytes are in or the file ends.
Transfer readFully(Handle handle, char* into, std::size_t count);
// Writes all of bytes; the error of the call that stopped it, 0 when all went.
SystemError writeAll(Handle handle, std::string_view bytes);

// The directory a path is in ("." for a bare name), and a name in a directory.
std::string directoryOf(const std::string& path);
std::string pathIn(const std::string& directory, std::string_view name);
// The last part of a path.
std::string_view nameOf(std::string_view path);

// Raises the message pattern (its "%s" the path) for the file at path, keeping the system's reason for
// error (none for 0) beside the text.
[[noreturn]] void failFileCall(std::string_view pattern, const std::string& path, SystemError error);

} // namespace quillbox::files
