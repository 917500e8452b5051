#include "files/FileIo.h"

#include "base/Error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#if defined(__linux__) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define QUILLBOX_HAVE_XATTR 1
#endif

// The file layer works through the POSIX calls: file types, identities, owners and directory flushes have no
// counterpart in the standard library. A Windows build needs its own version of the helpers in the unnamed
// namespace below.

namespace quillbox {
namespace fs = std::filesystem;

namespace {

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, telling whether the close (the last chance for a write error to show) went well.
    bool close()
    {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

constexpr int openFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

bool hasWriteBit(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

FileStamp stampOf(const struct stat& st)
{
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.links = static_cast<std::uint64_t>(st.st_nlink);
    return stamp;
}

ReplaceStepHook replaceStepHook = nullptr;
thread_local DeferredDirectorySync* deferredSync = nullptr;
thread_local WritingBackupOf* backupScope = nullptr;
thread_local ReplaceOnlyUnchanged* unchangedScope = nullptr;

void reachStep(ReplaceStep step, const std::string& path)
{
    if (replaceStepHook)
        replaceStepHook(step, path);
}

// ---- reading

// Reads until count bytes are in or the file ends; the number read, or -1 on a read error.
ssize_t readFully(int fd, char* into, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, into + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Opens the regular file at path, after making sure with stat that it is one, so that opening can neither block
// (a FIFO) nor touch a device; the descriptor is checked to be that very file.
Descriptor openRegularFile(const std::string& path, bool forUpdate, struct stat& st)
{
    struct stat seen{};
    if (::stat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || (forUpdate && !hasWriteBit(seen.st_mode)))
        fail(msg::cannotOpenFile, path);
    Descriptor fd(::open(path.c_str(), (forUpdate ? O_RDWR : O_RDONLY) | openFlags));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev
        || st.st_ino != seen.st_ino)
        fail(msg::cannotOpenFile, path);
    return fd;
}

// The rest of the file after the head already read: one allocation of the size the system gives, and growth
// only for files whose size it does not know (those of /proc report 0).
std::string readContent(int fd, std::uint64_t size, std::string_view head)
{
    try {
        if (size > std::numeric_limits<std::size_t>::max())
            throw std::bad_alloc();
        std::string content;
        content.resize(std::max<std::size_t>(static_cast<std::size_t>(size), head.size()));
        std::copy(head.begin(), head.end(), content.begin());
        const ssize_t got = readFully(fd, content.data() + head.size(), content.size() - head.size());
        if (got < 0)
            fail(msg::streamReadError);
        content.resize(head.size() + static_cast<std::size_t>(got));
        if (content.size() < size)
            return content;  // it shrank meanwhile: what is there is what we read
        char block[65536];
        for (;;) {
            const ssize_t more = readFully(fd, block, sizeof block);
            if (more < 0)
                fail(msg::streamReadError);
            content.append(block, static_cast<std::size_t>(more));
            if (static_cast<std::size_t>(more) < sizeof block)
                return content;
        }
    } catch (const std::bad_alloc&) {
        fail(msg::outOfMemory);
    } catch (const std::length_error&) {
        fail(msg::outOfMemory);
    }
}

std::string readRegularFile(const std::string& path, bool forUpdate, HeadCheck checkHead)
{
    struct stat st{};
    const Descriptor fd = openRegularFile(path, forUpdate, st);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (!checkHead)
        return readContent(fd.get(), size, {});
    char head[4096];
    const ssize_t got = readFully(fd.get(), head, sizeof head);
    if (got < 0)
        fail(msg::streamReadError);
    const std::string_view headBytes(head, static_cast<std::size_t>(got));
    checkHead(headBytes, std::max<std::uint64_t>(size, headBytes.size()));
    return readContent(fd.get(), size, headBytes);
}

// ---- what stands at a target

fs::path resolveLink(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_symlink(path, ec))
        return path;
    const fs::path resolved = fs::canonical(path, ec);
    return ec ? path : resolved;
}

// The file a replacement writes, and where its owner, permission bits and attributes come from.
struct Target {
    std::string given;  // as the caller wrote it, for messages and the change check
    fs::path path;      // the name the new file takes
    bool attributesKnown = false;
    struct stat attributes{};
    std::string attributesPath;  // the file whose extended attributes the new one gets
};

// Refuses what no replacement may write over; the same checks for replaceFile and checkReplaceable.
void checkExisting(const Target& target, const struct stat& st, bool backup)
{
    if (S_ISDIR(st.st_mode))
        fail(msg::cannotCreateFile, target.given);
    if (!S_ISREG(st.st_mode))
        fail(msg::cannotOpenFile, target.given);
    // A file without any write bit is one the user has marked as not to be changed, even where root could
    // write it; one we may not open for writing (read-only, append-only or immutable) is not replaced either,
    // even where the directory would allow it.
    if (!hasWriteBit(st.st_mode))
        fail(msg::cannotCreateFile, target.given);
    const Descriptor probe(::open(target.path.c_str(), O_RDWR | openFlags | (backup ? O_NOFOLLOW : 0)));
    if (!probe)
        fail(msg::cannotCreateFile, target.given);
}

Target inspectTarget(const std::string& path)
{
    Target target;
    target.given = path;
    struct stat st{};
    if (backupScope) {
        target.path = path;
        if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
            checkExisting(target, st, true);
        const std::string& kept = backupScope->keptPath();
        if (::stat(kept.c_str(), &target.attributes) == 0) {
            target.attributesKnown = true;
            target.attributesPath = kept;
        }
        return target;
    }
    target.path = resolveLink(fs::path(path));
    if (::stat(target.path.c_str(), &st) == 0) {
        checkExisting(target, st, false);
        target.attributesKnown = true;
        target.attributes = st;
        target.attributesPath = target.path.string();
    }
    return target;
}

fs::path directoryOf(const fs::path& path)
{
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// ---- temporary names

// Our temporaries are named ".quillbox-HOST-PID-N": short whatever the target's name, so that every name the
// system allows can be replaced, and telling which host and process made them, so that one left by a killed
// run can be known for certain as ours and stale.
constexpr std::string_view temporaryPrefix = ".quillbox-";

std::string hostTag()
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::uint32_t hash = 2166136261u;
    for (const char* c = host; *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    static constexpr char digits[] = "0123456789abcdef";
    std::string tag(8, '0');
    for (int k = 7; k >= 0; --k, hash >>= 4)
        tag[static_cast<std::size_t>(k)] = digits[hash & 15u];
    return tag;
}

const std::string& ourHostTag()
{
    static const std::string tag = hostTag();
    return tag;
}

std::string temporaryName()
{
    static std::atomic<unsigned> counter{0};
    return std::string(temporaryPrefix) + ourHostTag() + "-" + std::to_string(::getpid()) + "-"
           + std::to_string(counter.fetch_add(1));
}

// The process that made a temporary of ours on this host, or 0 when name is not one of ours.
pid_t writerOf(std::string_view name)
{
    if (name.substr(0, temporaryPrefix.size()) != temporaryPrefix)
        return 0;
    name.remove_prefix(temporaryPrefix.size());
    const std::string& tag = ourHostTag();
    if (name.substr(0, tag.size()) != tag || name.size() < tag.size() + 4 || name[tag.size()] != '-')
        return 0;
    name.remove_prefix(tag.size() + 1);
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 9 || dash + 1 == name.size())
        return 0;
    const auto digitsOnly = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digitsOnly(name.substr(0, dash)) || !digitsOnly(name.substr(dash + 1)) || name.size() - dash > 11)
        return 0;
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

// Removes the temporaries of ours in directory whose writer is gone: only names this program makes, made on
// this host, by a process that no longer exists, regular files owned by us. Once per directory and process.
void removeStaleTemporaries(const fs::path& directory)
{
    static std::mutex mutex;
    static std::set<std::string> visited;
    {
        const std::lock_guard lock(mutex);
        if (!visited.insert(directory.string()).second)
            return;
    }
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = writerOf(entry->d_name);
        if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st{};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::geteuid())
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// ---- the new file

bool unnamedFilesAllowed = true;

#if defined(O_TMPFILE) && defined(__linux__)
// An unnamed file is linked in through /proc, which needs no privilege.
bool unnamedFilesUsable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable && unnamedFilesAllowed;
}
#endif

// The new content of a target: a file in the target's directory, unnamed until it is complete where the system
// allows, otherwise under a temporary name of ours. Whatever name it has is removed unless it took the target's.
class NewFile {
public:
    // An invalid NewFile when none can be made in directory.
    static NewFile create(const fs::path& directory, mode_t mode)
    {
        NewFile file;
        file.directory_ = directory;
#if defined(O_TMPFILE) && defined(__linux__)
        if (unnamedFilesUsable()) {
            file.fd_ = Descriptor(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (file.fd_)
                return file;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
                return file;  // the directory refuses new files: a named one would fail too
        }
#endif
        for (int attempt = 0; attempt < 16 && !file.fd_; ++attempt) {
            const std::string name = temporaryName();
            file.fd_ = Descriptor(::open((directory / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | openFlags, mode));
            if (file.fd_)
                file.name_ = name;
            else if (errno != EEXIST)
                break;
        }
        return file;
    }

    NewFile() = default;
    NewFile(NewFile&&) = default;
    NewFile& operator=(NewFile&&) = default;
    ~NewFile() { discard(); }

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    bool close() { return fd_.close(); }

    // Gives the complete file a name of ours in its directory, if it has none yet.
    bool name()
    {
        if (!name_.empty())
            return true;
#if defined(O_TMPFILE) && defined(__linux__)
        const std::string source = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string name = temporaryName();
            if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, (directory_ / name).c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name_ = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
#endif
        return false;
    }

    bool renameTo(const fs::path& target)
    {
        if (::rename((directory_ / name_).c_str(), target.c_str()) != 0)
            return false;
        name_.clear();
        return true;
    }

    void discard()
    {
        if (!name_.empty())
            ::unlink((directory_ / std::exchange(name_, {})).c_str());
    }

private:
    Descriptor fd_;
    fs::path directory_;
    std::string name_;
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Extended attributes of from copied onto the new file: the access control list must come along, or the new
// file (whose group bits show the old list's mask) could let in users the list kept out; attributes this user
// may not set (trusted.*, a security label he may not give) are left out.
void copyExtendedAttributes([[maybe_unused]] const std::string& from, [[maybe_unused]] int fd,
                            [[maybe_unused]] const std::string& given)
{
#ifdef QUILLBOX_HAVE_XATTR
    static constexpr std::string_view accessList = "system.posix_acl_access";
    const ssize_t listSize = ::listxattr(from.c_str(), nullptr, 0);
    if (listSize <= 0)
        return;
    std::string names(static_cast<std::size_t>(listSize), '\0');
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    if (got <= 0)
        return;
    names.resize(static_cast<std::size_t>(got));
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.empty() || name == "system.posix_acl_default")
            continue;
        const ssize_t valueSize = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        bool copied = false;
        if (valueSize >= 0) {
            value.resize(static_cast<std::size_t>(valueSize));
            const ssize_t read = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
            copied = read >= 0
                     && ::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(read), 0) == 0;
        }
        if (!copied && name == accessList)
            fail(msg::cannotKeepAccessControlList, given);
    }
#endif
}

// Owner and group where the system lets us (as root, or a group we are in; otherwise the new file stays ours,
// as with any editor that saves by renaming), then the permission bits, then the extended attributes: an
// access control list sets the group bits, so it comes last.
void takeAttributes(const Target& target, int fd)
{
    const struct stat& from = target.attributes;
    if (from.st_uid != ::geteuid() || from.st_gid != ::getegid()) {
        if (::fchown(fd, from.st_uid, from.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), from.st_gid) != 0) {
            // Neither owner nor group can be kept: the new file stays ours.
        }
    }
    ::fchmod(fd, from.st_mode & 07777);
    copyExtendedAttributes(target.attributesPath, fd, target.given);
}

bool syncFile(int fd, const std::string& path)
{
    reachStep(ReplaceStep::Sync, path);
    return ::fsync(fd) == 0;
}

void syncDirectory(const fs::path& directory)
{
    reachStep(ReplaceStep::DirectorySync, directory.string());
    // Makes the rename itself durable; a failure here cannot be acted on and does not undo the rename.
    const Descriptor fd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

NewFile createFor(const Target& target)
{
    // Made private when it gets the attributes of another file, so that it is never open to more users than
    // that file, not even for a moment; a file with none to take gets the usual bits under the umask.
    NewFile file = NewFile::create(directoryOf(target.path), target.attributesKnown ? 0600 : 0666);
    if (!file)
        fail(msg::cannotCreateFile, target.given);
    if (target.attributesKnown)
        takeAttributes(target, file.fd());
    return file;
}

// Copies the first size bytes of from into the empty file to: a clone of the same blocks where the file system
// makes one, the system's in-kernel copy where it has one, bytes read and written otherwise.
bool copyContent(int from, int to, std::uint64_t size)
{
#if defined(__linux__) && defined(FICLONE)
    if (::ioctl(to, FICLONE, from) == 0) {
        struct stat st{};
        // A clone is of the whole file: it must hold what was read, no more.
        if (::fstat(to, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size)
            return true;
        if (::ftruncate(to, 0) != 0)
            return false;
    }
#endif
    off_t in = 0;
    off_t out = 0;
#if defined(__linux__)
    while (static_cast<std::uint64_t>(in) < size) {
        const ssize_t copied = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                     size - static_cast<std::uint64_t>(in), std::uint64_t{1} << 30)),
                                                 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            break;  // not between these files (another file system, no support) or the file shrank: read and write
    }
#endif
    char block[65536];
    while (static_cast<std::uint64_t>(in) < size) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(sizeof block, size - static_cast<std::uint64_t>(in)));
        const ssize_t got = ::pread(from, block, want, in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
            const ssize_t put = ::pwrite(to, block + done, static_cast<std::size_t>(got) - done, out);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += static_cast<std::size_t>(put);
            out += put;
        }
        in += got;
    }
    return true;
}

// Replaces (or creates) the file at path as replaceFile says, with the content fill writes into the new file's
// descriptor (false: the write failed).
template <typename Fill>
void replaceFileWith(const std::string& path, Fill&& fill)
{
    const Target target = inspectTarget(path);
    const fs::path directory = directoryOf(target.path);
    removeStaleTemporaries(directory);

    reachStep(ReplaceStep::Create, path);
    NewFile file = createFor(target);

    reachStep(ReplaceStep::Write, path);
    const bool written = fill(file.fd());
    if (!written || !syncFile(file.fd(), path))
        fail(msg::streamWriteError);

    if (unchangedScope) {
        if (const FileStamp* stamp = unchangedScope->expected(path))
            checkUnchanged(path, *stamp);
    }
    if (!file.name())
        fail(msg::cannotCreateFile, path);
    if (!file.close())
        fail(msg::streamWriteError);
    reachStep(ReplaceStep::Rename, path);
    if (!file.renameTo(target.path))
        fail(msg::cannotCreateFile, path);
    if (unchangedScope)
        unchangedScope->forget(path);
    if (deferredSync)
        deferredSync->add(directory.string());
    else
        syncDirectory(directory);
    reachStep(ReplaceStep::Done, path);
}

bool namesOpenDescriptor(std::string_view path)
{
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"})
        if (path.substr(0, prefix.size()) == prefix)
            return true;
    return path == "/dev/stdout" || path == "/dev/stderr";
}

} // namespace

std::optional<FileStamp> fileStamp(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

bool fileExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string readFile(const std::string& path)
{
    return readRegularFile(path, false, nullptr);
}

std::string readFileForUpdate(const std::string& path, HeadCheck checkHead)
{
    return readRegularFile(path, true, checkHead);
}

void checkUnchanged(const std::string& path, const FileStamp& stamp)
{
    const auto now = fileStamp(path);
    if (!now || !now->unchangedFrom(stamp))
        fail(msg::fileChangedDuringSwap, path);
}

void replaceFile(const std::string& path, std::string_view bytes)
{
    replaceFileWith(path, [&](int fd) { return writeAll(fd, bytes); });
}

void replaceFileWithCopyOf(const std::string& path, const std::string& source, const FileStamp& stamp)
{
    struct stat st{};
    const Descriptor from = openRegularFile(source, false, st);
    if (!stampOf(st).unchangedFrom(stamp))
        fail(msg::fileChangedDuringSwap, source);
    replaceFileWith(path, [&](int fd) {
        if (!copyContent(from.get(), fd, stamp.size))
            return false;
        // The copy is of the file as it was read, or the run stops.
        struct stat after{};
        if (::fstat(from.get(), &after) != 0 || !stampOf(after).unchangedFrom(stamp))
            fail(msg::fileChangedDuringSwap, source);
        return true;
    });
}

void checkReplaceable(const std::string& path)
{
    const Target target = inspectTarget(path);
    // The new file is made in the directory and renamed over the target: the directory must let us add and
    // remove names (a read-only file system shows here too), and in a sticky directory the name of another
    // user's file cannot be taken over.
    const fs::path directory = directoryOf(target.path);
    struct stat dir{};
    struct stat old{};
    const bool usable = ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0
                        && ::stat(directory.c_str(), &dir) == 0;
    const bool takenOver = (dir.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 && dir.st_uid != ::geteuid()
                           && ::lstat(target.path.c_str(), &old) == 0 && old.st_uid != ::geteuid();
    if (!usable || takenOver)
        fail(msg::cannotCreateFile, path);
}

void writeOutputFile(const std::string& path, std::string_view bytes)
{
    struct stat st{};
    const bool descriptor = namesOpenDescriptor(path);
    if (!descriptor && (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        replaceFile(path, bytes);
        return;
    }
    // Opened without O_NONBLOCK: a FIFO waits for its reader, as any program's output into it does.
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (descriptor ? O_APPEND : 0)));
    if (!fd)
        fail(msg::cannotCreateFile, path);
    if (!writeAll(fd.get(), bytes) || !fd.close())
        fail(msg::streamWriteError);
}

WritingBackupOf::WritingBackupOf(std::string keptPath) : keptPath_(std::move(keptPath)), outer_(backupScope)
{
    backupScope = this;
}

WritingBackupOf::~WritingBackupOf()
{
    backupScope = outer_;
}

ReplaceOnlyUnchanged::ReplaceOnlyUnchanged() : outer_(unchangedScope)
{
    unchangedScope = this;
}

ReplaceOnlyUnchanged::~ReplaceOnlyUnchanged()
{
    unchangedScope = outer_;
}

void ReplaceOnlyUnchanged::expect(const std::string& path, const FileStamp& stamp)
{
    forget(path);
    expected_.emplace_back(path, stamp);
}

const FileStamp* ReplaceOnlyUnchanged::expected(const std::string& path) const
{
    for (const auto& [expectedPath, stamp] : expected_)
        if (expectedPath == path)
            return &stamp;
    return nullptr;
}

void ReplaceOnlyUnchanged::forget(const std::string& path)
{
    expected_.erase(std::remove_if(expected_.begin(), expected_.end(),
                                   [&](const auto& entry) { return entry.first == path; }),
                    expected_.end());
}

SharedDirectorySync::~SharedDirectorySync()
{
    flushAll();
}

void SharedDirectorySync::flushAfterNow(const std::string& directory) noexcept
{
    std::unique_lock lock(mutex_);
    Flushes& flushes = directories_[directory];
    // A flush running now may have started before the renames this call is made for.
    const std::uint64_t wanted = flushes.started + 1;
    while (flushes.ended < wanted) {
        if (flushes.running) {
            flushEnded_.wait(lock);
            continue;
        }
        flushes.running = true;
        const std::uint64_t mine = ++flushes.started;
        lock.unlock();
        syncDirectory(fs::path(directory));
        lock.lock();
        flushes.running = false;
        flushes.ended = mine;
        flushEnded_.notify_all();
    }
}

void SharedDirectorySync::add(const std::string& directory)
{
    const std::lock_guard lock(mutex_);
    directories_[directory].pending = true;
}

void SharedDirectorySync::flushAll() noexcept
{
    std::vector<std::string> pending;
    {
        const std::lock_guard lock(mutex_);
        for (auto& [directory, flushes] : directories_) {
            if (std::exchange(flushes.pending, false))
                pending.push_back(directory);
        }
    }
    for (const auto& directory : pending)
        syncDirectory(fs::path(directory));
}

DeferredDirectorySync::DeferredDirectorySync(SharedDirectorySync* shared) : outer_(deferredSync), shared_(shared)
{
    deferredSync = this;
}

DeferredDirectorySync::~DeferredDirectorySync()
{
    if (!shared_)
        flush();
    deferredSync = outer_;
}

void DeferredDirectorySync::add(const std::string& directory)
{
    if (shared_)
        shared_->add(directory);
    if (std::find(directories_.begin(), directories_.end(), directory) == directories_.end())
        directories_.push_back(directory);
}

void DeferredDirectorySync::flush() noexcept
{
    for (const auto& directory : directories_) {
        if (shared_)
            shared_->flushAfterNow(directory);
        else
            syncDirectory(fs::path(directory));
    }
    directories_.clear();
}

void setReplaceStepHook(ReplaceStepHook hook)
{
    replaceStepHook = hook;
}

void setUnnamedFilesAllowed(bool allowed)
{
    unnamedFilesAllowed = allowed;
}

} // namespace quillbox
