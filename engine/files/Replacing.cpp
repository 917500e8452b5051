#include "files/FileIo.h"
#include "files/NewFile.h"
#include "files/Scopes.h"
#include "files/Target.h"
#include "files/TemporaryNames.h"
#include "files/WriteBehind.h"

#include "base/Error.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

namespace quillbox {

using namespace files;

namespace {

ReplaceStepHook replaceStepHook = nullptr;
thread_local DeferredDirectorySync* deferredSync = nullptr;
thread_local WritingBackupOf* innermostBackup = nullptr;
thread_local ReplaceOnlyUnchanged* innermostUnchanged = nullptr;
thread_local ReplaceBatch* innermostBatch = nullptr;

} // namespace

namespace files {

void reachStep(ReplaceStep step, const std::string& path)
{
    if (replaceStepHook)
        replaceStepHook(step, path);
}

DeferredDirectorySync* deferredDirectorySync()
{
    return deferredSync;
}

WritingBackupOf* backupScope()
{
    return innermostBackup;
}

ReplaceOnlyUnchanged* unchangedScope()
{
    return innermostUnchanged;
}

ReplaceBatch* exchangeReplaceBatch(ReplaceBatch* batch)
{
    return std::exchange(innermostBatch, batch);
}

void putInPlace(const std::string& given, const std::string& targetPath, NewFile& file, const FileStamp* expected,
                OldFileRelease* release)
{
    if (expected)
        checkUnchanged(given, *expected);
    if (const SystemError error = file.name())
        failFileCall(msg::cannotCreateFile, given, error);
    if (const SystemError error = file.close())
        failFileCall(msg::streamWriteError, given, error);
    // The old file, held, is freed when the release lets it go instead of in the rename.
    OwnedHandle old(release ? systemCalls().holdFile(targetPath) : noHandle);
    reachStep(ReplaceStep::Rename, given);
    if (const SystemError error = file.replace(targetPath))
        failFileCall(msg::cannotCreateFile, given, error);
    if (old)
        release->add(old.release());
    if (innermostUnchanged)
        innermostUnchanged->forget(given);
    if (deferredSync)
        deferredSync->add(directoryOf(targetPath));
    else
        syncDirectoryNow(directoryOf(targetPath));
    reachStep(ReplaceStep::Done, given);
}

} // namespace files

namespace {

// Copies the first size bytes of from into the empty file to: a clone where the file system makes one, the
// system's copy where it has one, bytes read and written otherwise. The error that stopped it, 0 when all went.
SystemError copyContent(Handle from, Handle to, std::uint64_t size)
{
    if (systemCalls().clone(from, to))
        return 0;
    constexpr std::uint64_t part = std::uint64_t{1} << 30;
    std::uint64_t done = 0;
    while (done < size) {
        const Transfer copied = systemCalls().copy(from, to, static_cast<std::size_t>(std::min(size - done, part)));
        if (copied.error != 0 || copied.count == 0)
            break;  // no copy between these files, or the file ended early: read and write the rest
        done += copied.count;
    }
    char block[65536];
    while (done < size) {
        const Transfer got = readFully(from, block, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block,
                                                                                                       size - done)));
        if (got.error != 0)
            return got.error;
        if (got.count == 0)
            return 0;  // it shrank: the stamp tells
        if (const SystemError error = writeAll(to, std::string_view(block, got.count)))
            return error;
        done += got.count;
    }
    return 0;
}

// Replaces (or creates) the file at path as replaceFile says, with the content fill writes into the new file
// (its error, 0 when all went).
template <typename Fill>
void replaceFileWith(const std::string& path, Fill&& fill)
{
    const FileStamp* expected = innermostUnchanged ? innermostUnchanged->expected(path) : nullptr;
    const Target target = inspectTarget(path, TargetUse::Replace,
                                        innermostUnchanged ? innermostUnchanged->openedWith(path) : nullptr);
    const std::string directory = directoryOf(target.path);
    removeStaleTemporaries(directory);

    reachStep(ReplaceStep::Create, path);
    NewFile file = NewFile::createFor(target);

    reachStep(ReplaceStep::Write, path);
    if (const SystemError error = fill(file.handle()))
        failFileCall(msg::streamWriteError, path, error);
    if (ReplaceBatch* batch = innermostBatch) {
        // Flushed and put in place with the rest of the batch.
        const Status written = systemCalls().status(file.handle());
        ReplaceBatch::Pending pending;
        pending.given = path;
        pending.targetPath = target.path;
        pending.file = std::move(file);
        if (expected)
            pending.expected = *expected;
        pending.backup = innermostBackup != nullptr;
        pending.device = written.stamp.device;
        batch->add(std::move(pending), written.stamp.size);
        return;
    }
    reachStep(ReplaceStep::Sync, path);
    if (const SystemError error = systemCalls().sync(file.handle()))
        failFileCall(msg::streamWriteError, path, error);
    putInPlace(path, target.path, file, expected);
}

} // namespace

void checkUnchanged(const std::string& path, const FileStamp& stamp)
{
    const auto now = fileStamp(path);
    if (!now || !now->unchangedFrom(stamp))
        fail(msg::fileChangedDuringSwap, path);
}

void replaceFile(const std::string& path, std::string_view bytes)
{
    replaceFileWith(path, [&](Handle handle) { return writeAll(handle, bytes); });
}

namespace {

// The new file as a sink: its bytes appended in order, a count written over its place, a start from nothing again.
// The first piece is written here; an output that goes on past it is written by a thread of its own meanwhile.
class NewFileSink final : public ByteSink {
public:
    NewFileSink(Handle handle, const std::string& path) : handle_(handle), path_(path) {}

    void append(std::string_view bytes) override
    {
        if (writeHere(bytes))
            return;
        if (const SystemError error = behind_->write(bytes))
            failFileCall(msg::streamWriteError, path_, error);
    }

    void appendWindow(std::string& window, std::size_t count, std::size_t kept) override
    {
        if (writeHere({window.data(), count})) {
            std::memmove(window.data(), window.data() + count, kept);
            return;
        }
        if (const SystemError error = behind_->write(window, count, kept))
            failFileCall(msg::streamWriteError, path_, error);
    }

    void overwrite(std::uint64_t at, std::string_view bytes) override
    {
        written();
        while (!bytes.empty()) {
            const Transfer put = systemCalls().writeAt(handle_, at, bytes.data(), bytes.size());
            if (put.error != 0 || put.count == 0)
                failFileCall(msg::streamWriteError, path_, put.error != 0 ? put.error : -1);
            bytes.remove_prefix(put.count);
            at += put.count;
        }
    }

    void restart() override
    {
        finish();
        if (const SystemError error = systemCalls().empty(handle_))
            failFileCall(msg::streamWriteError, path_, error);
        steps_.restart();
        firstWritten_ = false;
    }

    // Every byte appended is in the file (or the write that failed is told), and the thread is gone.
    void finish()
    {
        written();
        if (behind_) {
            steps_ = behind_->steps();
            behind_.reset();
        }
    }

private:
    // Whether bytes were written here, as the first piece is; otherwise the thread is there to take them.
    bool writeHere(std::string_view bytes)
    {
        if (behind_)
            return false;
        if (firstWritten_ && !alone_ && startBehind())
            return false;
        firstWritten_ = true;
        if (const SystemError error = writeAll(handle_, bytes))
            failFileCall(msg::streamWriteError, path_, error);
        steps_.wrote(handle_, bytes.size());
        return true;
    }

    // Where no thread can be started (a limit of the system's or the user's), the rest is written here too.
    bool startBehind()
    {
        try {
            behind_.emplace(handle_, steps_);
            return true;
        } catch (const std::system_error&) {
            alone_ = true;
            return false;
        }
    }

    // Every byte appended is in the file, or the write that failed is told.
    void written()
    {
        if (!behind_)
            return;
        if (const SystemError error = behind_->finish())
            failFileCall(msg::streamWriteError, path_, error);
    }

    const Handle handle_;
    const std::string& path_;
    WritebackSteps steps_;
    bool firstWritten_ = false;
    bool alone_ = false;
    std::optional<WriteBehind> behind_;
};

// The new file read from its first byte, as its bytes were written.
class NewFileSource final : public ByteSource {
public:
    NewFileSource(Handle handle, const std::string& path) : handle_(handle), path_(path) { rewind(); }

    std::size_t read(char* into, std::size_t size) override
    {
        const Transfer got = systemCalls().read(handle_, into, size);
        if (got.error != 0)
            failFileCall(msg::streamReadError, path_, got.error);
        return got.count;
    }
    void rewind() override
    {
        if (const SystemError error = systemCalls().rewind(handle_))
            failFileCall(msg::streamReadError, path_, error);
    }

private:
    const Handle handle_;
    const std::string& path_;
};

} // namespace

void replaceFileAsMade(const std::string& path, const Producer& produce)
{
    replaceFileAsMade(path, produce, {});
}

void replaceFileAsMade(const std::string& path, const Producer& produce, const ReadBack& readBack)
{
    replaceFileWith(path, [&](Handle handle) {
        NewFileSink sink(handle, path);
        produce(sink);
        sink.finish();
        if (readBack) {
            NewFileSource written(handle, path);
            readBack(written);
        }
        return SystemError{0};
    });
}

void replaceFileWithCopyOf(const std::string& path, const std::string& source, const FileStamp& stamp)
{
    const Opened opened = systemCalls().open(source, OpenFor::Reading);
    if (opened.handle == noHandle)
        failFileCall(msg::cannotOpenFile, source, opened.error);
    const OwnedHandle from(opened.handle);
    const Status seen = systemCalls().status(from.get());
    if (seen.kind != FileKind::Regular)
        failFileCall(msg::cannotOpenFile, source, seen.error);
    if (!seen.stamp.unchangedFrom(stamp))
        fail(msg::fileChangedDuringSwap, source);
    replaceFileWith(path, [&](Handle to) {
        if (const SystemError error = copyContent(from.get(), to, stamp.size))
            return error;
        // The copy is of the file as it was read, or the run stops.
        if (!systemCalls().status(from.get()).stamp.unchangedFrom(stamp))
            fail(msg::fileChangedDuringSwap, source);
        return SystemError{0};
    });
}

namespace files {

bool allowBackupLinks = true;

SystemError syncByName(const std::string& path)
{
    const Opened opened = systemCalls().open(path, OpenFor::Reading);
    if (opened.handle == noHandle)
        return opened.error;
    OwnedHandle file(opened.handle);
    return systemCalls().sync(file.get());
}

bool linkBackup(const std::string& given, const std::string& targetPath, const std::string& source,
                const FileStamp& stamp, bool inBatch)
{
    const std::string directory = directoryOf(targetPath);
    SystemCalls& calls = systemCalls();
    if (!inBatch)
        reachStep(ReplaceStep::Create, given);
    std::string hidden;
    for (int attempt = 0; attempt < 16 && hidden.empty(); ++attempt) {
        const std::string name = pathIn(directory, temporaryName());
        const SystemError error = calls.linkFile(source, name);
        if (error == 0)
            hidden = name;
        else if (!calls.alreadyExists(error))
            return false;
    }
    if (hidden.empty())
        return false;
    // The name was given to the file as it was loaded, or the run stops.
    const Status linked = calls.status(hidden, false);
    if (linked.kind != FileKind::Regular || !linked.stamp.unchangedFrom(stamp)) {
        calls.remove(hidden);
        fail(msg::fileChangedDuringSwap, source);
    }
    // Alone, its content is flushed here; in a batch the flush of the batch's file system came before.
    if (!inBatch) {
        reachStep(ReplaceStep::Sync, given);
        if (const SystemError error = syncByName(hidden)) {
            calls.remove(hidden);
            failFileCall(msg::streamWriteError, given, error);
        }
    }
    reachStep(ReplaceStep::Rename, given);
    if (const SystemError error = calls.replace(hidden, targetPath)) {
        calls.remove(hidden);
        failFileCall(msg::cannotCreateFile, given, error);
    }
    if (deferredSync)
        deferredSync->add(directory);
    else
        syncDirectoryNow(directory);
    reachStep(ReplaceStep::Done, given);
    return true;
}

} // namespace files

namespace {

// Whether a backup of source at targetPath may be a second name of source's file: links allowed, the same file
// system, and no other name of it that the user may reach (the backup would change with it).
bool mayLinkBackup(const std::string& targetPath, const std::string& source, const FileStamp& stamp)
{
    if (!allowBackupLinks)
        return false;
    const Status now = systemCalls().status(source, true);
    if (now.kind != FileKind::Regular || now.stamp.links != 1 || !now.stamp.unchangedFrom(stamp))
        return false;
    return systemCalls().status(directoryOf(targetPath), true).stamp.device == stamp.device;
}

} // namespace

void backUpFile(const std::string& path, const std::string& source, const FileStamp& stamp)
{
    // A copy looks at its target again when it makes its new file.
    const Target target = inspectTarget(path, TargetUse::Replace, nullptr, false);
    if (mayLinkBackup(target.path, source, stamp)) {
        removeStaleTemporaries(directoryOf(target.path));
        if (ReplaceBatch* batch = innermostBatch) {
            reachStep(ReplaceStep::Create, path);
            ReplaceBatch::Pending pending;
            pending.given = path;
            pending.targetPath = target.path;
            pending.backup = true;
            pending.linkOf = source;
            pending.linkStamp = stamp;
            pending.device = stamp.device;
            batch->add(std::move(pending), 0);
            return;
        }
        if (linkBackup(path, target.path, source, stamp, false))
            return;
    }
    replaceFileWithCopyOf(path, source, stamp);
}

void whenPlaced(std::function<void()> placed)
{
    if (innermostBatch)
        innermostBatch->whenPlaced(std::move(placed));
    else
        placed();
}

bool replacingInBatch()
{
    return innermostBatch != nullptr;
}

ReplaceBatch::ReplaceBatch(SharedFileSystemFlush* shared, OldFileRelease* release)
    : outer_(innermostBatch), shared_(shared), release_(release)
{
    innermostBatch = this;
}

ReplaceBatch::~ReplaceBatch()
{
    if (!sealed_.empty())
        waitForSealedFlushes();
    innermostBatch = outer_;
}

void setBackupLinksAllowed(bool allowed)
{
    allowBackupLinks = allowed;
}

namespace {

// The new file is made in the directory and renamed over the target: the directory must let us add and remove
// names (a read-only file system shows here too), and in a sticky directory the name of another user's file
// cannot be taken over.
void checkFolderOf(const Target& target, FolderChecks* folders)
{
    const std::string directory = directoryOf(target.path);
    const FolderChecks::Access access = folders ? folders->of(directory) : systemCalls().folderAccess(directory);
    bool mayReplace = access.usable;
    if (mayReplace && access.keepsOthersNames) {
        const Status old = systemCalls().status(target.path, false);
        mayReplace = old.kind == FileKind::Missing || systemCalls().ownedByUs(old);
    }
    if (!mayReplace)
        fail(msg::cannotCreateFile, target.given);
}

} // namespace

FolderChecks::Access FolderChecks::of(const std::string& directory)
{
    {
        const std::lock_guard lock(mutex_);
        if (const auto known = known_.find(directory); known != known_.end())
            return known->second;
    }
    // Asked outside the lock: threads asking of one folder at once ask the same.
    const Access access = systemCalls().folderAccess(directory);
    const std::lock_guard lock(mutex_);
    known_.emplace(directory, access);
    return access;
}

void checkReplaceable(const std::string& path, FolderChecks* folders)
{
    checkFolderOf(inspectTarget(path, TargetUse::Replace, nullptr, false), folders);
}

void checkUpdatable(const std::string& path, FolderChecks* folders, const FileStamp* openedWith)
{
    checkFolderOf(inspectTarget(path, TargetUse::Update, openedWith, false), folders);
}

WritingBackupOf::WritingBackupOf(std::string keptPath) : keptPath_(std::move(keptPath)), outer_(innermostBackup)
{
    innermostBackup = this;
}

WritingBackupOf::~WritingBackupOf()
{
    innermostBackup = outer_;
}

ReplaceOnlyUnchanged::ReplaceOnlyUnchanged() : outer_(innermostUnchanged)
{
    innermostUnchanged = this;
}

ReplaceOnlyUnchanged::~ReplaceOnlyUnchanged()
{
    innermostUnchanged = outer_;
}

void ReplaceOnlyUnchanged::expect(const std::string& path, const FileStamp& stamp, bool openedWith)
{
    expected_.insert_or_assign(path, Expected{stamp, openedWith});
}

const ReplaceOnlyUnchanged::Expected* ReplaceOnlyUnchanged::find(const std::string& path) const
{
    const auto found = expected_.find(path);
    return found == expected_.end() ? nullptr : &found->second;
}

const FileStamp* ReplaceOnlyUnchanged::expected(const std::string& path) const
{
    const Expected* entry = find(path);
    return entry ? &entry->stamp : nullptr;
}

const FileStamp* ReplaceOnlyUnchanged::openedWith(const std::string& path) const
{
    const Expected* entry = find(path);
    return entry && entry->openedWith ? &entry->stamp : nullptr;
}

void ReplaceOnlyUnchanged::forget(const std::string& path)
{
    expected_.erase(path);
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

void setReplaceStepHook(ReplaceStepHook hook)
{
    replaceStepHook = hook;
}

} // namespace quillbox
