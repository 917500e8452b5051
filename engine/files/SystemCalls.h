#pragma once

// The system calls the file layer makes, behind one small interface: posix/ implements it with descriptors,
// windows/ with handles. Everything above it (the order of the steps, the checks, the messages) is the same
// for both. Paths are 8-bit strings (UTF-8 on Windows, converted there), passed on as they are.

#include "files/FileIo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillbox::files {

// An open file: a descriptor, or a Windows handle.
using Handle = std::intptr_t;
inline constexpr Handle noHandle = -1;

// The system's own number for why a call failed (errno; GetLastError() on Windows); 0 for success.
using SystemError = int;

enum class FileKind { Missing, Regular, Directory, Link, Special };  // Special: device, FIFO, socket

// What stands at a path or behind a handle.
struct Status {
    FileKind kind = FileKind::Missing;
    SystemError error = 0;    // why nothing could be seen, for Missing
    bool writeBit = false;    // any write permission bit (owner, group or other); on Windows: not read-only
    FileStamp stamp;
    // What a new file takes from the one it replaces (owner, group, permission bits), where the system has them.
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;
};

enum class OpenFor {
    Reading,         // an existing file, read only, never blocking on it
    Update,          // an existing file, for reading and writing
    Probe,           // as Update, only to see that writing would be allowed
    ProbeNoFollow,   // as Probe, refusing a link there
    Output,          // a device, FIFO or socket written into as it is
    OutputAppend,    // the same, at its end (an open descriptor shared with others)
};

struct Opened {
    Handle handle = noHandle;
    SystemError error = 0;
};

// The bytes one read or write moved, or why it moved none.
struct Transfer {
    std::size_t count = 0;
    SystemError error = 0;
};

class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    virtual Status status(const std::string& path, bool followLinks) = 0;
    virtual Status status(Handle handle) = 0;
    // The file a link names (every link on the way followed); path itself when it is no link or is dangling.
    virtual std::string resolveLinks(const std::string& path) = 0;

    virtual Opened open(const std::string& path, OpenFor purpose) = 0;
    // A file in directory that has no name until linkUnnamed gives it one. No handle and no error where the
    // system or the file system has no such files (the caller makes a named one instead).
    virtual Opened createUnnamed(const std::string& directory, std::uint32_t mode) = 0;
    // A new file at path, failing when any name stands there.
    virtual Opened createExclusive(const std::string& path, std::uint32_t mode) = 0;
    virtual SystemError linkUnnamed(Handle handle, const std::string& path) = 0;
    virtual bool alreadyExists(SystemError error) = 0;

    // One call each: a read that returns fewer bytes than asked for is not the end of the file.
    virtual Transfer read(Handle handle, char* into, std::size_t count) = 0;
    virtual Transfer write(Handle handle, const char* from, std::size_t count) = 0;
    // Up to count bytes written at offset, the file's position left where it was (a count patched in once known).
    virtual Transfer writeAt(Handle handle, std::uint64_t offset, const char* from, std::size_t count) = 0;
    // Empties the file and puts its position back at its start.
    virtual SystemError empty(Handle handle) = 0;
    // Puts the file's position back at its start, its content untouched (a file read again from the start).
    virtual SystemError rewind(Handle handle) = 0;
    // A copy of all of from into the empty file to, made by the file system sharing from's blocks (a clone);
    // false where it makes none. A stand-in that has none keeps this.
    virtual bool clone(Handle from, Handle to)
    {
        static_cast<void>(from);
        static_cast<void>(to);
        return false;
    }
    // Up to count bytes copied by the system from from's position to to's, both moved on; no bytes and an error
    // where the system cannot copy between these two (the caller reads and writes then). A stand-in that has no
    // such copy keeps this.
    virtual Transfer copy(Handle from, Handle to, std::size_t count)
    {
        static_cast<void>(from);
        static_cast<void>(to);
        static_cast<void>(count);
        return {0, -1};
    }
    // Starts writing count bytes from offset to the disk without waiting for them, so that the flush at the end
    // has less left to wait for; nothing where the system has no such call.
    virtual void startWriteback(Handle handle, std::uint64_t offset, std::uint64_t count)
    {
        static_cast<void>(handle);
        static_cast<void>(offset);
        static_cast<void>(count);
    }
    // The file's content on the disk (fsync, FlushFileBuffers).
    virtual SystemError sync(Handle handle) = 0;
    // Everything written to the file system handle is on, on the disk (syncfs); -1 where the system has no such
    // flush (the caller flushes each file). A stand-in that has none keeps this.
    virtual SystemError syncFileSystem(Handle handle)
    {
        static_cast<void>(handle);
        return -1;
    }
    // A second name, to, of the file from names (links followed); -1 where the system makes none. A stand-in
    // that makes none keeps this.
    virtual SystemError linkFile(const std::string& from, const std::string& to)
    {
        static_cast<void>(from);
        static_cast<void>(to);
        return -1;
    }
    // The last chance for an error of a write to show (quotas, network file systems).
    virtual SystemError close(Handle handle) = 0;
    // A handle that keeps the file at path (no link followed) from being freed while it is open, without
    // opening the file for reading or writing (a device's driver is not asked); noHandle where the system has
    // none. A stand-in that has none keeps this.
    virtual Handle holdFile(const std::string& path)
    {
        static_cast<void>(path);
        return noHandle;
    }

    // Owner and group where allowed, permission bits and extended attributes of from (the file at fromPath)
    // onto the new file; false when the access control list could not come along.
    virtual bool takeAttributes(Handle handle, const Status& from, const std::string& fromPath) = 0;
    // Puts the complete file at from in the place of to, replacing whatever stands there in one step.
    virtual SystemError replace(const std::string& from, const std::string& to) = 0;
    virtual SystemError remove(const std::string& path) = 0;
    // Makes the renames into directory durable.
    virtual SystemError syncDirectory(const std::string& directory) = 0;
    // Whether new names can be made in directory, and whether it keeps the names of others' files from us.
    virtual FolderChecks::Access folderAccess(const std::string& directory) = 0;

    virtual std::vector<std::string> namesIn(const std::string& directory) = 0;
    virtual std::uint64_t processId() = 0;
    virtual bool processGone(std::uint64_t process) = 0;
    // Whether the file seen is owned by the user running the program (asked only where it matters, so that a
    // status costs one call).
    virtual bool ownedByUs(const Status& status) = 0;
    virtual std::string hostName() = 0;
    // The processors this process may run on: those of its affinity mask (as taskset or a container's CPU set
    // leave it on Linux, the process affinity mask on Windows), not all of the machine's; 0 when not known.
    virtual unsigned processorsAvailable() = 0;
    // How many files the process may hold open at once (the soft limit of RLIMIT_NOFILE where there is one);
    // 0 where no limit a run could reach is known.
    virtual std::size_t openFilesAllowed() = 0;

    // The system's text for an error ("No space left on device").
    virtual std::string describe(SystemError error) = 0;
};

// The calls the file layer makes: the system's own unless a test stands in.
SystemCalls& systemCalls();
// The system's own, for a stand-in that passes calls on.
SystemCalls& platformSystemCalls();

// Test seam, unused by the program: every call of the file layer goes to calls (nullptr: the system's own
// again), below the step hook, so that a test sees the real calls in their order and can make one fail.
void setSystemCallsForTesting(SystemCalls* calls);

} // namespace quillbox::files
