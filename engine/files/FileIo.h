#pragma once

#include "base/ByteSink.h"
#include "base/ByteSource.h"
#include "base/Messages.h"
#include "files/SharedFlushes.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillbox {

// Whole-file reads and safe replacement. Paths are 8-bit strings, passed to the system as they are (UTF-8 on
// Windows). The system calls behind these are in SystemCalls.h. A failure of a call keeps the file's path and
// the system's reason in the Error beside its message.

// What identifies a file and tells whether it changed: device and inode (the same file under any name or
// link), size, modification time in nanoseconds, and the number of names (hard links) it has.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t links = 0;
    std::int64_t statusChangedNs = 0;  // none where the system does not tell it (Windows)

    bool sameFile(const FileStamp& other) const { return device == other.device && inode == other.inode; }
    bool unchangedFrom(const FileStamp& other) const
    {
        return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
    }
    // Unchanged, and not touched in any other way either: the time of the last change of status, which no program
    // can set back, moves with every write, one that keeps the size and puts the modification time back too. A new
    // name or mode moves it as well (a backup made as a second name), so it tells only of files nothing of ours
    // has touched since.
    bool untouchedSince(const FileStamp& other) const
    {
        return unchangedFrom(other) && statusChangedNs == other.statusChangedNs;
    }
};

// The stamp of what path names, links followed; nothing when there is nothing there.
std::optional<FileStamp> fileStamp(const std::string& path);

// Whether a regular file (or a link to one) exists at path.
bool fileExists(const std::string& path);

// Only regular files (links followed) are read: a device, FIFO, socket or directory is refused with
// "Cannot open file %s" before it is opened, so that nothing blocks on it and no device is touched. Each file is
// read with one allocation of the size it has; an allocation that fails is "Out of memory while expanding
// memory stream".

// Sees the first bytes of a file (up to 4096, all of a smaller file) and its size before the rest is read, and
// raises the error that refuses the file, if any.
using HeadCheck = void (*)(std::string_view head, std::uint64_t size);

// The whole content of the file; "Cannot open file %s" when it cannot be opened for reading. checkHead, when
// given, judges the file before it is read in full.
std::string readFile(const std::string& path, HeadCheck checkHead = nullptr);

// The whole content of an existing file that must also be writable; "Cannot open file %s" when it is missing,
// not a regular file, has no write permission bit (whoever runs the program) or cannot be opened for reading
// and writing. Nothing is written to it. checkHead, when given, judges the file before it is read in full.
std::string readFileForUpdate(const std::string& path, HeadCheck checkHead = nullptr);

// While one exists on the calling thread, a read of its path by readFile or readFileForUpdate notes the stamp of
// the file it read, taken from the open file once the read is done: the file must still have the size,
// modification time and identity it had when it was opened, or the read fails with msg::fileChangedDuringSwap.
// A name put over another file meanwhile is not seen here, but by whoever compares the stamp with the name later:
// checkUnchanged, which a pair's check makes of every file it will write before anything of the pair is written.
class StampOfRead {
public:
    explicit StampOfRead(std::string path);
    ~StampOfRead();
    StampOfRead(const StampOfRead&) = delete;
    StampOfRead& operator=(const StampOfRead&) = delete;

    const std::string& path() const { return path_; }
    void note(const FileStamp& stamp) { stamp_ = stamp; }
    // The stamp of the file as read; msg::fileChangedDuringSwap where the path was not read meanwhile.
    const FileStamp& stamp() const;

private:
    std::string path_;
    std::optional<FileStamp> stamp_;
    StampOfRead* outer_;
};

// Replaces (or creates) the file at path with exactly these bytes. The bytes go to a new file in the target's
// directory (unnamed until it is complete, where the system allows; otherwise under a short hidden name of
// ours), which is flushed to the disk and then renamed over the target, so the old file stays whole until the
// new one is complete. The new file gets the owner (where the system lets us), the permission bits and the
// extended attributes, access control list included, of the file it replaces, before any content; a link keeps
// pointing at the replaced file. "Cannot create file %s" when the target is a directory, has no write
// permission bit, cannot be opened for writing, or the new file cannot be made or put in place; "Cannot open
// file %s" when the target is another kind of non-regular file (a device or FIFO); msg::cannotKeepAccessControlList
// when the old file's access control list cannot be set on the new one; "Stream write error" when writing
// fails part way. On failure the target is unchanged and no new file is left behind. Temporaries of our own
// that killed runs left in the directory are removed first (once per directory and process).
void replaceFile(const std::string& path, std::string_view bytes);

// Writes what produce gives its sink as it makes it.
using Producer = std::function<void(ByteSink&)>;

// Replaces (or creates) the file at path as replaceFile does, with the bytes produce gives the sink, which go into
// the new file as they come (a restart of the sink empties it), so that they are never held whole. The new file
// still takes the target's place only once produce has returned and the file is flushed: an error thrown by
// produce, or a failed write ("Stream write error"), leaves path as it was and no new file behind.
void replaceFileAsMade(const std::string& path, const Producer& produce);

// Reads back what produce wrote into the new file, from its first byte, in chunks.
using ReadBack = std::function<void(ByteSource& written)>;

// The same, with the new file read back by readBack once produce has returned and before the new file takes the
// target's place (a check of what was written that needs it whole, yet not held whole): an error it throws
// leaves path as it was and no new file behind, as one of produce does.
void replaceFileAsMade(const std::string& path, const Producer& produce, const ReadBack& readBack);

// Replaces (or creates) the file at path as replaceFile does, with a byte copy of the regular file source made by
// the file system (a clone of its blocks where it can, its in-kernel copy otherwise), so that the bytes never
// pass through the program. source must still be as stamp says (size, time, identity) before and after the copy:
// otherwise this fails with msg::fileChangedDuringSwap naming source, and path stays as it was. For backups of
// files kept as read.
void replaceFileWithCopyOf(const std::string& path, const std::string& source, const FileStamp& stamp);

// Makes the file at path (within a WritingBackupOf scope) a backup of source as it was loaded (stamp): a second
// name of source's own file where the file system makes one and source has no other name, so that no byte is
// copied and replacing source afterwards frees none of its blocks; a byte copy as replaceFileWithCopyOf makes
// otherwise (links refused, source with other names). source must still be as stamp says, or this fails with
// msg::fileChangedDuringSwap and path stays as it was. The backup is the old file itself: its permission bits,
// owner and times are the old file's. Within a ReplaceBatch the name is given when the batch is put in place,
// just before the files it keeps are replaced, so that it is a second name of a file still in use for as short
// a time as can be.
void backUpFile(const std::string& path, const std::string& source, const FileStamp& stamp);

// Which folders let this process make new names in them and take over the names of the files it replaces, asked
// of the system once a folder: the answer rests on the folder's permission bits and on the process's identities.
// Kept only as long as an answer may stand: the run's check asks each folder once, and each pair the run writes
// asks its folders again, so that a folder changed since is seen before anything of the pair is written. Shared
// by the threads that hold it.
class FolderChecks {
public:
    struct Access {
        bool usable = false;            // new names can be made and removed there
        bool keepsOthersNames = false;  // sticky, and not ours: only our own files' names may be taken over
    };
    FolderChecks() = default;
    FolderChecks(const FolderChecks&) = delete;
    FolderChecks& operator=(const FolderChecks&) = delete;

    Access of(const std::string& directory);

private:
    std::mutex mutex_;
    std::map<std::string, Access> known_;
};

// Checks, without writing anything, that replaceFile(path, ...) would get as far as putting the new file in
// place: the same refusals with the same messages, and the directory's permission to make the new file there and
// rename it over the target (asked of folders, where given, once a folder).
void checkReplaceable(const std::string& path, FolderChecks* folders = nullptr);

// The same for an existing file rewritten in place of itself, refused as readFileForUpdate would refuse it
// ("Cannot open file %s": missing, not a regular file, without any write bit, or not to be opened for reading
// and writing), without reading it. openedWith: a stamp with which the file was seen to open so before; where it
// still has it, untouched since, it is not opened again.
void checkUpdatable(const std::string& path, FolderChecks* folders = nullptr, const FileStamp* openedWith = nullptr);

// Writes an output of the command line: a character device, FIFO or socket there (links followed), or a path
// that names an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N), is written into directly; anything
// else is replaced as by replaceFile. "Cannot create file %s" when it cannot be opened, "Stream write error"
// when the write fails.
void writeOutputFile(const std::string& path, std::string_view bytes);

// Writes an output of the command line as writeOutputFile does, from what produce gives its sink: a file that is
// replaced gets it as replaceFileAsMade does; a device, FIFO or descriptor gets it only once it is complete, so
// that an output that fails part way writes nothing there (base/CheckedOutput.h: produce may then be called a
// second time, and must give the same bytes again).
void writeOutputFileAsMade(const std::string& path, const Producer& produce);

// While one exists on the calling thread, replaceFile (and checkReplaceable) write backups: the new file
// replaces the very name it is given (a link standing there is replaced, never written through), and it takes
// the owner, group, permission bits and extended attributes of keptPath, the file it is a backup of, before any
// content is written.
class WritingBackupOf {
public:
    explicit WritingBackupOf(std::string keptPath);
    ~WritingBackupOf();
    WritingBackupOf(const WritingBackupOf&) = delete;
    WritingBackupOf& operator=(const WritingBackupOf&) = delete;

    const std::string& keptPath() const { return keptPath_; }

private:
    std::string keptPath_;
    WritingBackupOf* outer_;
};

// Fails with msg::fileChangedDuringSwap unless the file at path still has the size, modification time and
// identity it had when stamp was taken.
void checkUnchanged(const std::string& path, const FileStamp& stamp);

// While one exists on the calling thread, replaceFile checks each path expected here with checkUnchanged just
// before the new file takes its place, so that a change made by another program since the load is never lost:
// the run fails and the file stays as the other program left it.
class ReplaceOnlyUnchanged {
public:
    ReplaceOnlyUnchanged();
    ~ReplaceOnlyUnchanged();
    ReplaceOnlyUnchanged(const ReplaceOnlyUnchanged&) = delete;
    ReplaceOnlyUnchanged& operator=(const ReplaceOnlyUnchanged&) = delete;

    // path as it will be given to replaceFile. openedWith: the file was seen to open for writing with this stamp
    // (checkUpdatable, checkReplaceable), so that replaceFile does not open it again while it keeps it untouched.
    void expect(const std::string& path, const FileStamp& stamp, bool openedWith = false);
    const FileStamp* expected(const std::string& path) const;
    // The stamp expected of path where it was seen to open for writing with it.
    const FileStamp* openedWith(const std::string& path) const;
    void forget(const std::string& path);

private:
    struct Expected {
        FileStamp stamp;
        bool openedWith = false;
    };
    const Expected* find(const std::string& path) const;
    // By path: a run that writes few of its files holds one for every file it loaded.
    std::unordered_map<std::string, Expected> expected_;
    ReplaceOnlyUnchanged* outer_;
};

// Directory flushes shared by the threads of one run. A thread that needs its renames into a directory durable
// waits for a flush of it that started after it asked, so that threads renaming into one directory share their
// flushes instead of queueing one each; every directory met is flushed once more when the run ends (flushAll,
// and when this ends).
class SharedDirectorySync {
public:
    SharedDirectorySync() = default;
    ~SharedDirectorySync();
    SharedDirectorySync(const SharedDirectorySync&) = delete;
    SharedDirectorySync& operator=(const SharedDirectorySync&) = delete;

    // Returns once a flush of directory that started after this call has ended: every rename into it made
    // before the call is durable then.
    void flushAfterNow(const std::string& directory) noexcept;
    void add(const std::string& directory);
    void flushAll() noexcept;

private:
    SharedFlushes<std::string> flushes_;
    std::mutex mutex_;
    std::map<std::string, bool> pending_;  // renamed into since the last flushAll
};

// While one exists on the calling thread, replaceFile leaves the flush of the directory it renamed a file into
// to it, and it flushes each such directory once: in flush() and when it ends (also by an error). Every file is
// still flushed to the disk before it is renamed over the old one, so each file is whole, old or new, at every
// moment; what is deferred is only the point from which a rename survives a power cut. A run over many files
// then pays one directory flush per directory instead of one per file. With a SharedDirectorySync, flush()
// shares its flushes with the other threads of the run, and the last flush is left to the shared one.
class DeferredDirectorySync {
public:
    explicit DeferredDirectorySync(SharedDirectorySync* shared = nullptr);
    ~DeferredDirectorySync();
    DeferredDirectorySync(const DeferredDirectorySync&) = delete;
    DeferredDirectorySync& operator=(const DeferredDirectorySync&) = delete;

    // Makes every rename so far durable.
    void flush() noexcept;
    void add(const std::string& directory);

private:
    DeferredDirectorySync* outer_;
    SharedDirectorySync* shared_;
    std::vector<std::string> directories_;
};

// Flushes of whole file systems shared by the threads of one run: a batch that needs its new files on the disk
// waits for a flush of their file system that started after it asked, so that the batches of several threads
// share one.
class SharedFileSystemFlush {
public:
    SharedFileSystemFlush() = default;
    ~SharedFileSystemFlush();
    SharedFileSystemFlush(const SharedFileSystemFlush&) = delete;
    SharedFileSystemFlush& operator=(const SharedFileSystemFlush&) = delete;

    // Flushes the file system of the open file handle (of device) with a flush that started after this call;
    // the system's error, or -1 where it has no such flush (the caller flushes each file then).
    int flushAfterNow(std::intptr_t handle, std::uint64_t device);

    // Starts a flush of the file system of handle (of device) on a thread of its own, so that the caller goes on
    // meanwhile; the ticket that flushAfter takes. handle stays open until flushAfter with the ticket returns.
    std::uint64_t flushAhead(std::intptr_t handle, std::uint64_t device);
    // As flushAfterNow, for a flush that started once flushAhead gave the ticket.
    int flushAfter(std::uint64_t ticket, std::intptr_t handle, std::uint64_t device);

private:
    struct Ahead {
        std::intptr_t handle;
        std::uint64_t device;
        std::uint64_t ticket;
    };
    void flushAsked() noexcept;

    SharedFlushes<std::uint64_t> devices_;
    std::mutex mutex_;
    std::condition_variable asked_;
    std::vector<Ahead> ahead_;
    bool ending_ = false;
    bool alone_ = false;  // no thread to be had: each batch flushes when it is placed
    std::thread flusher_;
};

// The old files that replacements within a ReplaceBatch took the names of, let go on a thread of their own: the
// last reference to a file with no name left frees its blocks (and, where the file system discards what it
// frees, waits for the disk), which the rename over it would otherwise wait for. Shared by the batches of a run;
// when it ends, every file handed to it has been let go.
class OldFileRelease {
public:
    OldFileRelease();
    ~OldFileRelease();
    OldFileRelease(const OldFileRelease&) = delete;
    OldFileRelease& operator=(const OldFileRelease&) = delete;

    // A handle of a file whose last name is gone (SystemCalls::holdFile), closed later. Raises nothing: it comes
    // after the rename, which must not be told as failed.
    void add(std::intptr_t handle) noexcept;

private:
    void closeHanded() noexcept;

    std::mutex mutex_;
    std::condition_variable handed_;
    std::vector<std::intptr_t> handles_;
    bool ending_ = false;
    std::size_t idle_ = 0;  // threads waiting for a handle
    std::vector<std::thread> threads_;
};

// While one exists on the calling thread, replaceFile, replaceFileAsMade, replaceFileWithCopyOf and backUpFile
// write each new file in full beside its target and leave it there, unnamed where the system allows; place()
// then flushes them together (one flush of each file system they are on where the system has one, each file's
// flush otherwise) and only then puts them in place in the order they came, each checked unchanged just before
// (ReplaceOnlyUnchanged) as when one is replaced alone. The files are in groups (a form pair's): each group's
// backups are put in place and their directory flushed before the group's other files. Every file is whole, old
// or new, at every moment; what is left unplaced (a failure, or the batch ending) is removed, leaving the old
// file as it was. Each new file is held open until it is placed, so a batch is kept to a few dozen files.
class ReplaceBatch {
public:
    // shared: the run's shared flushes; release: where the old files replaced are let go, off the renames' path.
    explicit ReplaceBatch(SharedFileSystemFlush* shared = nullptr, OldFileRelease* release = nullptr);
    ~ReplaceBatch();
    ReplaceBatch(const ReplaceBatch&) = delete;
    ReplaceBatch& operator=(const ReplaceBatch&) = delete;

    // The files written from now on are of a new group.
    void beginGroup();
    // Called once the file written last has been put in place.
    void whenPlaced(std::function<void()> placed);

    std::size_t files() const;
    std::uint64_t bytes() const { return bytes_; }

    // What place() did: the groups placed whole, from the first; with a failure, that of the group after them,
    // of which the files before the failing one are placed. The groups after it are removed, unplaced.
    struct Placed {
        std::size_t groups = 0;
        std::exception_ptr failure;
    };
    Placed place() noexcept;

    // Sets the files written so far aside, their flush started on another thread (where the run's flushes are
    // shared), so that the next files are written meanwhile; the files written from now on are of new groups,
    // which place() puts in place. placeSealed() puts the files set aside in place, as place() would have.
    void seal();
    Placed placeSealed() noexcept;
    // Removes the new files written since seal(), unplaced.
    void discard();

    struct Pending;  // one new file or backup, in engine/files

    void add(Pending&& pending, std::uint64_t size);

private:
    struct Ticket {
        std::uint64_t device;
        std::uint64_t ticket;
    };
    Placed placeFiles(std::vector<Pending> pending, std::size_t groups, const std::vector<Ticket>& tickets) noexcept;
    // Before the files set aside are let go unplaced: no flush started for them uses their handles any more.
    void waitForSealedFlushes() noexcept;

    ReplaceBatch* outer_;
    SharedFileSystemFlush* shared_;
    OldFileRelease* release_;
    std::vector<Pending> pending_;
    std::uint64_t bytes_ = 0;
    std::size_t groups_ = 0;
    std::vector<Pending> sealed_;
    std::size_t sealedGroups_ = 0;
    std::vector<Ticket> tickets_;  // the flushes started for sealed_
};

// Test seam, unused by the program: when set, replaceFile calls the hook before each of its steps and once
// more after the rename, with the path it was given, so that a test can stop the process at every point where
// a crash or power cut could strike between writes, and record the order of flushes and renames. Sync comes
// just before the new file is flushed to the disk, Rename just before it takes the target's name (a name of its
// own, hidden, exists from then on until the rename), and DirectorySync (with the directory's path) just
// before a directory is flushed, whether by replaceFile or by DeferredDirectorySync.
enum class ReplaceStep { Create, Write, Sync, Rename, Done, DirectorySync };
using ReplaceStepHook = void (*)(ReplaceStep step, const std::string& path);
void setReplaceStepHook(ReplaceStepHook hook);

// Test seam, unused by the program: false makes replaceFile name its new files from their creation on, as it
// does where the system cannot make unnamed files.
void setUnnamedFilesAllowed(bool allowed);

// Calls placed once the file written last on this thread is in place: at once, or within a ReplaceBatch when the
// batch puts it there.
void whenPlaced(std::function<void()> placed);
// Whether a ReplaceBatch is open on this thread.
bool replacingInBatch();

// Test seam, unused by the program: false makes backUpFile copy as where links cannot be made.
void setBackupLinksAllowed(bool allowed);

} // namespace quillbox
