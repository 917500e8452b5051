/*
 * Carries out the file layer's operations with system calls on descriptors and path names, passing
 * failures back as errno values, flags or empty results. Small converters turn raw results into
 * the layer's types and read errno themselves, so nothing may run between a failing call and its
 * converter. The object itself holds no data; what calls share is the cached process and user
 * numbers and the answer whether /proc can be used, each asked once and then reused.
 */
#include "files/SystemCalls.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#endif

#if defined(__linux__) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define QUILLBOX_HAVE_XATTR 1
#endif

// The file layer's calls on POSIX systems: descriptors, unnamed files (O_TMPFILE, linked in through /proc) on
// Linux, extended attributes (the access control list among them) where the system has them.

namespace quillbox::files {

namespace {

// O_NONBLOCK keeps an open from hanging on a FIFO with no partner, O_NOCTTY keeps a terminal from
// becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started later.
constexpr int openFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

int fd(Handle handle)
{
    return static_cast<int>(handle);
}

Status statusOf(const struct stat& st)
{
    Status status;
    if (S_ISREG(st.st_mode))
        status.kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        status.kind = FileKind::Directory;
    else if (S_ISLNK(st.st_mode))
        status.kind = FileKind::Link;
    else
        status.kind = FileKind::Special;
    // One write bit of any class is enough: mode 0444 gives false, 0464 gives true. This looks at
    // the bits alone, not at whether this user may write.
    status.writeBit = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    status.stamp.device = static_cast<std::uint64_t>(st.st_dev);
    status.stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    status.stamp.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds are joined in one 64-bit number: 2 s and 5 ns become 2000000005. The
    // cast comes before the multiplication so that it is done in 64 bits.
    status.stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.stamp.links = static_cast<std::uint64_t>(st.st_nlink);
    status.stamp.statusChangedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    status.owner = st.st_uid;
    status.group = st.st_gid;
    status.mode = st.st_mode & 07777;
    return status;
}

// Used after any failed stat, so a path that may not be searched (EACCES) ends here as well as one
// that does not exist (ENOENT); error tells them apart.
Status missing()
{
    Status status;
    status.error = errno;
    return status;
}

Opened opened(int descriptor)
{
    return descriptor >= 0 ? Opened{descriptor, 0} : Opened{noHandle, errno};
}

SystemError result(int status)
{
    return status == 0 ? 0 : errno;
}

#if defined(O_TMPFILE) && defined(__linux__)
// An unnamed file is linked in through /proc, which needs no privilege.
bool unnamedFilesUsable()
{
    // Asked once a process. Where /proc is not mounted, as in some chroots, an unnamed file could
    // be written but not given a name, so none is made.
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}
#endif

// Extended attributes of from copied onto the new file: the access control list must come along, or the new
// file (whose group bits show the old list's mask) could let in users the list kept out; attributes this user
// may not set (trusted.*, a security label he may not give) are left out.
bool copyExtendedAttributes([[maybe_unused]] const std::string& from, [[maybe_unused]] int to)
{
#ifdef QUILLBOX_HAVE_XATTR
    static constexpr std::string_view accessList = "system.posix_acl_access";
    // A call without a buffer returns the size needed; the second call fills the buffer and may
    // return less if attributes went away in between, hence the resize after it.
    const ssize_t listSize = ::listxattr(from.c_str(), nullptr, 0);
    if (listSize <= 0)
        return true;
    std::string names(static_cast<std::size_t>(listSize), '\0');
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    if (got <= 0)
        return true;
    names.resize(static_cast<std::size_t>(got));
    std::string value;
    // The list is a run of names that each end in a zero byte. For "user.a" and "user.b" it has 14
    // bytes, and at goes 0, 7, 14.
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        // A default access control list belongs to directories and cannot be set on a regular
        // file.
        if (name.empty() || name == "system.posix_acl_default")
            continue;
        const ssize_t valueSize = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        bool copied = false;
        if (valueSize >= 0) {
            value.resize(static_cast<std::size_t>(valueSize));
            const ssize_t read = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
            // Flags of 0 create the attribute or replace one already there, such as a list the new
            // file inherited from its directory.
            copied = read >= 0
                     && ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(read), 0) == 0;
        }
        // A lost attribute of another name is accepted; a lost access list makes the whole copy
        // fail, so that the caller can refuse the new file.
        if (!copied && name == accessList)
            return false;
    }
#endif
    return true;
}

// The process's own number and effective identities, asked once a process instead of at every file: the programs
// never change them. A child made by fork asks again (the test's children become other users before they swap).
struct Ids {
    pid_t process;
    uid_t user;
    gid_t group;
};

// The state moves from idsUnknown to idsAsked by the one thread that wins the exchange, then to
// idsKnown once knownIds is filled. knownIds may be read only after idsKnown has been seen.
enum IdsState : int { idsUnknown, idsAsked, idsKnown };
std::atomic<int> idsState{idsUnknown};
Ids knownIds{};

// Runs in the child, which has just the thread that called fork, so relaxed order is enough. It
// also clears an idsAsked left by a parent thread that does not exist in the child and would
// otherwise be waited for without end.
void forgetIdsInChild()
{
    idsState.store(idsUnknown, std::memory_order_relaxed);
}

Ids ourIds()
{
    for (;;) {
        int state = idsState.load(std::memory_order_acquire);
        if (state == idsKnown)
            return knownIds;
        if (state == idsUnknown && idsState.compare_exchange_strong(state, idsAsked, std::memory_order_acquire)) {
            // The handler is registered before the numbers are stored, so that a later fork finds
            // it in place. As a static it is registered once; children inherit it and do not add
            // another.
            static const bool forgottenInChildren = ::pthread_atfork(nullptr, nullptr, forgetIdsInChild) == 0;
            static_cast<void>(forgottenInChildren);
            knownIds = Ids{::getpid(), ::geteuid(), ::getegid()};
            // The release pairs with the acquire load above: a thread that sees idsKnown also sees
            // the finished knownIds.
            idsState.store(idsKnown, std::memory_order_release);
            return knownIds;
        }
        std::this_thread::yield();  // another thread is asking
    }
}

class PosixSystemCalls final : public SystemCalls {
public:
    Status status(const std::string& path, bool followLinks) override
    {
        struct stat st{};
        const int got = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
        return got == 0 ? statusOf(st) : missing();
    }

    Status status(Handle handle) override
    {
        struct stat st{};
        return ::fstat(fd(handle), &st) == 0 ? statusOf(st) : missing();
    }

    std::string resolveLinks(const std::string& path) override
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!fs::is_symlink(path, ec))
            return path;
        // canonical needs the final file to exist. For a dangling link or a loop it fails and the
        // link's own path comes back, so inspectTarget then finds nothing there and keeps the
        // link's name as the target.
        const fs::path resolved = fs::canonical(path, ec);
        return ec ? path : resolved.string();
    }

    Opened open(const std::string& path, OpenFor purpose) override
    {
        // No purpose creates or truncates, so a probe leaves the file's contents as they were.
        // With O_NOFOLLOW a link as the last part of the path fails with ELOOP instead of opening
        // what it names.
        int flags = 0;
        switch (purpose) {
        case OpenFor::Reading: flags = O_RDONLY | openFlags; break;
        case OpenFor::Update:
        case OpenFor::Probe: flags = O_RDWR | openFlags; break;
        case OpenFor::ProbeNoFollow: flags = O_RDWR | openFlags | O_NOFOLLOW; break;
        // Without O_NONBLOCK: a FIFO waits for its reader.
        case OpenFor::Output: flags = O_WRONLY | O_NOCTTY | O_CLOEXEC; break;
        case OpenFor::OutputAppend: flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_APPEND; break;
        }
        return opened(::open(path.c_str(), flags));
    }

    Opened createUnnamed([[maybe_unused]] const std::string& directory, [[maybe_unused]] std::uint32_t mode) override
    {
#if defined(O_TMPFILE) && defined(__linux__)
        if (unnamedFilesUsable()) {
            // The path given is the directory, which picks the file system. A kernel that does not
            // know O_TMPFILE sees a directory opened for writing and answers EISDIR, one of the
            // errors that lead to a named file.
            const int made =
                ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
            if (made >= 0)
                return {made, 0};
            // The file system has no unnamed files: a named one may still be made.
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)
                return {};
            // Errors such as EACCES or ENOSPC would meet a named file too, so they are reported.
            return {noHandle, errno};
        }
#endif
        return {};
    }

    Opened createExclusive(const std::string& path, std::uint32_t mode) override
    {
        // O_EXCL makes a taken name fail with EEXIST, even if a link stands there, so no existing
        // file is opened. The caller can tell this case by alreadyExists and try another name.
        return opened(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | openFlags, static_cast<mode_t>(mode)));
    }

    SystemError linkUnnamed([[maybe_unused]] Handle handle, [[maybe_unused]] const std::string& path) override
    {
#if defined(O_TMPFILE) && defined(__linux__)
        const std::string source = "/proc/self/fd/" + std::to_string(fd(handle));
        // The /proc entry is itself a link, so AT_SYMLINK_FOLLOW is needed to reach the open file.
        // linkat does not replace: a name already in use gives EEXIST.
        return result(::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW));
#else
        return ENOTSUP;
#endif
    }

    bool alreadyExists(SystemError error) override { return error == EEXIST; }

    Transfer read(Handle handle, char* into, std::size_t count) override
    {
        // A signal that arrives before any byte has moved gives EINTR, and the call is repeated. A
        // short count is returned as it is, and 0 means the end of the file, so a caller that
        // needs more has to loop.
        for (;;) {
            const ssize_t got = ::read(fd(handle), into, count);
            if (got >= 0)
                return {static_cast<std::size_t>(got), 0};
            if (errno != EINTR)
                return {0, errno};
        }
    }

    Transfer write(Handle handle, const char* from, std::size_t count) override
    {
        for (;;) {
            const ssize_t put = ::write(fd(handle), from, count);
            if (put >= 0)
                return {static_cast<std::size_t>(put), 0};
            if (errno != EINTR)
                return {0, errno};
        }
    }

    Transfer writeAt(Handle handle, std::uint64_t offset, const char* from, std::size_t count) override
    {
        for (;;) {
            // pwrite leaves the handle's position alone, so writes in order can go on where they
            // were.
            const ssize_t put = ::pwrite(fd(handle), from, count, static_cast<off_t>(offset));
            if (put >= 0)
                return {static_cast<std::size_t>(put), 0};
            if (errno != EINTR)
                return {0, errno};
        }
    }

    SystemError rewind(Handle handle) override
    {
        return ::lseek(fd(handle), 0, SEEK_SET) == 0 ? 0 : errno;
    }

    SystemError empty(Handle handle) override
    {
        if (::ftruncate(fd(handle), 0) != 0)
            return errno;
        // ftruncate does not move the position. Without the seek, the next write after 100 bytes
        // would start at offset 100 and leave zeros before it.
        return ::lseek(fd(handle), 0, SEEK_SET) < 0 ? errno : 0;
    }

#if defined(__linux__)
    bool clone(Handle from, Handle to) override
    {
#if defined(FICLONE)
        // Makes the target share the source's blocks; it fails where the file system cannot do
        // that or the two files lie on different ones.
        return ::ioctl(fd(to), FICLONE, fd(from)) == 0;
#else
        static_cast<void>(from);
        static_cast<void>(to);
        return false;
#endif
    }

    Transfer copy(Handle from, Handle to, std::size_t count) override
    {
        for (;;) {
            // Null offsets make the kernel use and advance both handles' positions, so repeated
            // calls carry on where the last one stopped. The count may be short, and 0 means the
            // source is at its end.
            const ssize_t copied = ::copy_file_range(fd(from), nullptr, fd(to), nullptr, count, 0);
            if (copied >= 0)
                return {static_cast<std::size_t>(copied), 0};
            if (errno != EINTR)
                return {0, errno};
        }
    }
#endif

#if defined(__linux__)
    // Only starts the disk writes and gives no durability, as neither metadata nor completion is
    // waited for. The result is dropped because this just shortens a later sync.
    void startWriteback(Handle handle, std::uint64_t offset, std::uint64_t count) override
    {
        ::sync_file_range(fd(handle), static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
    }
#endif

    SystemError sync(Handle handle) override { return result(::fsync(fd(handle))); }
#if defined(__linux__)
    SystemError syncFileSystem(Handle handle) override { return result(::syncfs(fd(handle))); }
#endif
    SystemError linkFile(const std::string& from, const std::string& to) override
    {
        return result(::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW));
    }
    // Not repeated on EINTR: Linux has already released the descriptor by then, and a second close
    // could hit one another thread has just been given.
    SystemError close(Handle handle) override { return result(::close(fd(handle))); }
#if defined(O_PATH)
    Handle holdFile(const std::string& path) override
    {
        // O_PATH needs no read permission on the file. While the handle is open the inode stays in
        // use, so its number cannot pass to a new file. A link is held itself, not followed.
        const int held = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        return held >= 0 ? Handle{held} : noHandle;
    }
#endif

    // Owner and group where the system lets us (as root, or a group we are in; otherwise the new file stays
    // ours, as with any editor that saves by renaming), then the permission bits, then the extended attributes:
    // an access control list sets the group bits, so it comes last.
    bool takeAttributes(Handle handle, const Status& from, const std::string& fromPath) override
    {
        const auto owner = static_cast<uid_t>(from.owner);
        const auto group = static_cast<gid_t>(from.group);
        const Ids ours = ourIds();
        if (owner != ours.user || group != ours.group) {
            // If both cannot be set, the group alone is tried; -1 leaves the owner unchanged. This
            // comes before fchmod because a change of owner can clear the set-user-ID and
            // set-group-ID bits.
            if (::fchown(fd(handle), owner, group) != 0 && ::fchown(fd(handle), static_cast<uid_t>(-1), group) != 0) {
                // Neither owner nor group can be kept: the new file stays ours.
            }
        }
        ::fchmod(fd(handle), static_cast<mode_t>(from.mode));
        return copyExtendedAttributes(fromPath, fd(handle));
    }

    SystemError replace(const std::string& from, const std::string& to) override
    {
        // rename swaps the name in one step, so others see the old file or the new one, not a gap.
        // Both paths must be on the same file system, or it fails with EXDEV.
        return result(::rename(from.c_str(), to.c_str()));
    }

    SystemError remove(const std::string& path) override { return result(::unlink(path.c_str())); }

    SystemError syncDirectory(const std::string& directory) override
    {
        // A new or changed name is an entry in the directory, so the file's own sync does not
        // cover it. An empty path stands for the current directory.
        const int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_CLOEXEC);
        if (dir < 0)
            return errno;
        // The error is taken before close, which could overwrite errno.
        const SystemError error = result(::fsync(dir));
        ::close(dir);
        return error;
    }

    FolderChecks::Access folderAccess(const std::string& directory) override
    {
        struct stat dir{};
        FolderChecks::Access access;
        // AT_EACCESS checks the effective user, the one that opens and renames go by. Making or
        // renaming entries needs both write and search permission.
        access.usable = ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0
                        && ::stat(directory.c_str(), &dir) == 0;
        const uid_t us = ourIds().user;
        // In a sticky directory only root, the directory's owner or a file's owner may rename or
        // remove that file. With mode 1777 owned by root, user 1000 gets true and root gets false.
        access.keepsOthersNames = access.usable && (dir.st_mode & S_ISVTX) != 0 && us != 0 && dir.st_uid != us;
        return access;
    }

    std::vector<std::string> namesIn(const std::string& directory) override
    {
        std::vector<std::string> names;
        DIR* dir = ::opendir(directory.c_str());
        // A directory that cannot be opened gives an empty list, the same as one with no entries.
        if (!dir)
            return names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        ::closedir(dir);
        return names;
    }

    std::uint64_t processId() override { return static_cast<std::uint64_t>(ourIds().process); }

    bool ownedByUs(const Status& status) override { return status.owner == ourIds().user; }

    bool processGone(std::uint64_t process) override
    {
        // The range check comes first, since a larger number could turn negative in the cast and
        // kill would take it for a process group. Signal 0 sends nothing and just tests. EPERM
        // means the process exists under another user, so ESRCH alone counts as gone.
        return process <= static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())
               && ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
    }

    std::string hostName() override
    {
        // The last byte is kept out of the call and stays zero, so a name cut short still ends
        // properly.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return host;
    }

    std::size_t openFilesAllowed() override
    {
        rlimit limit{};
        // The soft limit is what open calls run into. 0 stands for no limit or one that could not
        // be read, so callers must not take it as a count.
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 0;
        return static_cast<std::size_t>(limit.rlim_cur);
    }

    unsigned processorsAvailable() override
    {
#ifdef __linux__
        // Not hardware_concurrency, which counts all of the machine's. A set too small for the kernel's is
        // refused: try a larger one.
        for (int processors = CPU_SETSIZE; processors <= (1 << 16); processors *= 2) {
            cpu_set_t* const set = CPU_ALLOC(static_cast<std::size_t>(processors));
            if (!set)
                break;
            const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(processors));
            const bool known = ::sched_getaffinity(0, size, set) == 0;
            const int count = known ? CPU_COUNT_S(size, set) : 0;
            CPU_FREE(set);
            if (known)
                return static_cast<unsigned>(count);
            if (errno != EINVAL)
                break;
        }
#endif
        // This may be 0 when the count is not known, so a caller should allow for that.
        return std::thread::hardware_concurrency();
    }

    std::string describe(SystemError error) override { return std::strerror(error); }
};

} // namespace

SystemCalls& platformSystemCalls()
{
    // Built at the first call, which the language makes sound between threads, and shared by all
    // callers until the process ends.
    static PosixSystemCalls calls;
    return calls;
}

} // namespace quillbox::files
