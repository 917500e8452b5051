#include "files/FileIo.h"
#include "files/Handle.h"
#include "files/Scopes.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace quillbox {

using namespace files;

int SharedFileSystemFlush::flushAfterNow(std::intptr_t handle, std::uint64_t device)
{
    return devices_.after(device, [&] { return systemCalls().syncFileSystem(handle); });
}

int SharedFileSystemFlush::flushAfter(std::uint64_t ticket, std::intptr_t handle, std::uint64_t device)
{
    return devices_.after(device, ticket, [&] { return systemCalls().syncFileSystem(handle); });
}

std::uint64_t SharedFileSystemFlush::flushAhead(std::intptr_t handle, std::uint64_t device)
{
    const std::uint64_t ticket = devices_.ticket(device);
    std::unique_lock lock(mutex_);
    if (alone_)
        return ticket;
    if (!flusher_.joinable()) {
        try {
            flusher_ = std::thread([this] { flushAsked(); });
        } catch (const std::system_error&) {
            alone_ = true;
            return ticket;
        }
    }
    ahead_.push_back({handle, device, ticket});
    lock.unlock();
    asked_.notify_one();
    return ticket;
}

// A flush asked for ahead is run unless one that serves it has ended meanwhile, in which case its handle (which
// may be closed by now) is not touched: flushAfter with the ticket returns only once a flush that serves it has
// ended, and the one run here with its handle is such a flush.
void SharedFileSystemFlush::flushAsked() noexcept
{
    std::unique_lock lock(mutex_);
    for (;;) {
        asked_.wait(lock, [&] { return ending_ || !ahead_.empty(); });
        if (ahead_.empty())
            return;
        const Ahead asked = ahead_.front();
        ahead_.erase(ahead_.begin());
        lock.unlock();
        try {
            flushAfter(asked.ticket, asked.handle, asked.device);
        } catch (...) {
            // Told to the batch that waits for it, which flushes its files itself then.
        }
        lock.lock();
    }
}

SharedFileSystemFlush::~SharedFileSystemFlush()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        ahead_.clear();
    }
    asked_.notify_all();
    if (flusher_.joinable())
        flusher_.join();
}

namespace {

// Each held file is a descriptor open: past this many waiting, the caller lets go of its own.
constexpr std::size_t mostWaiting = 256;
// Letting go of a file mostly waits for the disk: a few at once.
constexpr std::size_t releaseThreads = 4;

} // namespace

OldFileRelease::OldFileRelease()
{
    // Room for all, so that adding one after its rename allocates nothing.
    handles_.reserve(mostWaiting);
    threads_.reserve(releaseThreads);
}

OldFileRelease::~OldFileRelease()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    handed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    for (const std::intptr_t handle : handles_)
        systemCalls().close(handle);
}

void OldFileRelease::add(std::intptr_t handle) noexcept
{
    std::unique_lock lock(mutex_);
    if (handles_.size() >= mostWaiting) {
        lock.unlock();
        systemCalls().close(handle);
        return;
    }
    handles_.push_back(handle);
    if (threads_.size() < releaseThreads && handles_.size() > idle_) {
        try {
            threads_.emplace_back([this] { closeHanded(); });
        } catch (...) {
            // No thread to be had: those there are go on.
            if (threads_.empty()) {
                handles_.pop_back();
                lock.unlock();
                systemCalls().close(handle);
                return;
            }
        }
    }
    lock.unlock();
    handed_.notify_one();
}

void OldFileRelease::closeHanded() noexcept
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        handed_.wait(lock, [&] { return ending_ || !handles_.empty(); });
        --idle_;
        if (handles_.empty())
            return;
        const std::intptr_t handle = handles_.back();
        handles_.pop_back();
        lock.unlock();
        systemCalls().close(handle);
        lock.lock();
    }
}

std::size_t ReplaceBatch::files() const
{
    return pending_.size();
}

void ReplaceBatch::beginGroup()
{
    ++groups_;
}

void ReplaceBatch::whenPlaced(std::function<void()> placed)
{
    if (!pending_.empty())
        pending_.back().placed = std::move(placed);
}

void ReplaceBatch::add(Pending&& pending, std::uint64_t size)
{
    if (groups_ == 0)
        groups_ = 1;
    pending.group = groups_ - 1;
    bytes_ += size;
    pending_.push_back(std::move(pending));
}

namespace {

// Gives the backups that are second names of old files their names ahead of the batch's flush, so that one flush
// of their folders serves the whole batch before the files they keep are replaced. Each is a second name of an
// unchanged old file, so naming one early loses nothing, as long as nothing stands at its name: a backup that
// replaces an older one is named with its pair, so that a pair the batch never reaches keeps its older backup.
// The index of the first that failed (its failure in failure), pending.size() when none did.
std::size_t nameBackupsAhead(std::vector<ReplaceBatch::Pending>& pending, std::exception_ptr& failure)
{
    for (std::size_t k = 0; k < pending.size(); ++k) {
        ReplaceBatch::Pending& file = pending[k];
        if (file.linkOf.empty() || systemCalls().status(file.targetPath, false).kind != FileKind::Missing)
            continue;
        try {
            file.named = linkBackup(file.given, file.targetPath, file.linkOf, file.linkStamp, true);
        } catch (...) {
            failure = std::current_exception();
            return k;
        }
    }
    return pending.size();
}

// Flushes the new files of pending to the disk: one flush of each file system they are on, where the system has
// one, each file's own flush where it has not or that flush fails. The index of the first file whose flush
// failed (its error in error), pending.size() when all are on the disk.
template <typename Tickets>
std::size_t flushNewFiles(std::vector<ReplaceBatch::Pending>& pending, SharedFileSystemFlush* shared,
                          const Tickets& tickets, SystemError& error)
{
    std::vector<std::uint64_t> flushed;  // devices flushed whole
    std::vector<std::uint64_t> failed;
    // A backup that is a second name of the old file needs that file's content on the disk too.
    for (ReplaceBatch::Pending& file : pending)
        reachStep(ReplaceStep::Sync, file.given);
    for (ReplaceBatch::Pending& file : pending) {
        if (!file.linkOf.empty() || std::count(flushed.begin(), flushed.end(), file.device) > 0
            || std::count(failed.begin(), failed.end(), file.device) > 0)
            continue;
        const auto ticket = std::find_if(tickets.begin(), tickets.end(),
                                         [&](const auto& started) { return started.device == file.device; });
        const SystemError whole = !shared ? systemCalls().syncFileSystem(file.file.handle())
                                  : ticket != tickets.end()
                                      ? shared->flushAfter(ticket->ticket, file.file.handle(), file.device)
                                      : shared->flushAfterNow(file.file.handle(), file.device);
        (whole == 0 ? flushed : failed).push_back(file.device);
    }
    for (std::size_t k = 0; k < pending.size(); ++k) {
        ReplaceBatch::Pending& file = pending[k];
        if (std::count(flushed.begin(), flushed.end(), file.device) > 0)
            continue;
        if (!file.linkOf.empty()) {
            // Where the old file cannot be flushed by the name it has (a handle for reading that the system will
            // not flush), the backup is a copy, flushed on its own.
            file.copyInstead = syncByName(file.named ? file.targetPath : file.linkOf) != 0;
            continue;
        }
        error = systemCalls().sync(file.file.handle());
        if (error != 0)
            return k;
    }
    return pending.size();
}

// Makes every rename so far durable.
void flushDirectories()
{
    if (DeferredDirectorySync* durable = deferredDirectorySync())
        durable->flush();
}

// Puts one file of the batch in place; whether it was a backup written on its own (its name not yet durable).
bool placeOne(ReplaceBatch::Pending& file, OldFileRelease* release)
{
    if (file.linkOf.empty()) {
        putInPlace(file.given, file.targetPath, file.file, file.expected ? &*file.expected : nullptr, release);
        return file.backup;
    }
    if (file.named && !file.copyInstead)
        return false;
    // Named with its pair (an older backup stood there), or no second name can be made after all: then a copy.
    // Either is written and flushed on its own.
    if (!file.named && !file.copyInstead
        && linkBackup(file.given, file.targetPath, file.linkOf, file.linkStamp, false))
        return true;
    const WritingBackupOf scope(file.linkOf);
    replaceFileWithCopyOf(file.given, file.linkOf, file.linkStamp);
    return true;
}

} // namespace

ReplaceBatch::Placed ReplaceBatch::place() noexcept
{
    const std::size_t groups = std::exchange(groups_, 0);
    bytes_ = 0;
    return placeFiles(std::exchange(pending_, {}), groups, {});
}

void ReplaceBatch::seal()
{
    sealed_ = std::exchange(pending_, {});
    sealedGroups_ = std::exchange(groups_, 0);
    bytes_ = 0;
    tickets_.clear();
    if (!shared_)
        return;
    for (const Pending& file : sealed_) {
        if (file.linkOf.empty()
            && std::none_of(tickets_.begin(), tickets_.end(),
                            [&](const Ticket& started) { return started.device == file.device; }))
            tickets_.push_back({file.device, shared_->flushAhead(file.file.handle(), file.device)});
    }
}

ReplaceBatch::Placed ReplaceBatch::placeSealed() noexcept
{
    const std::vector<Ticket> tickets = std::exchange(tickets_, {});
    return placeFiles(std::exchange(sealed_, {}), std::exchange(sealedGroups_, 0), tickets);
}

void ReplaceBatch::discard()
{
    pending_.clear();
    groups_ = 0;
    bytes_ = 0;
}

void ReplaceBatch::waitForSealedFlushes() noexcept
{
    for (const Ticket& started : std::exchange(tickets_, {})) {
        const auto file = std::find_if(sealed_.begin(), sealed_.end(), [&](const Pending& sealed) {
            return sealed.linkOf.empty() && sealed.device == started.device;
        });
        try {
            shared_->flushAfter(started.ticket, file->file.handle(), started.device);
        } catch (...) {
            // Ended either way: its handle is no longer used.
        }
    }
}

ReplaceBatch::Placed ReplaceBatch::placeFiles(std::vector<Pending> pending, std::size_t groups,
                                              const std::vector<Ticket>& tickets) noexcept
{
    Placed placed;
    // The copies a failed link falls back to are written on their own, not into this batch.
    struct Suspended {
        ReplaceBatch* const was = exchangeReplaceBatch(nullptr);
        ~Suspended() { exchangeReplaceBatch(was); }
    } const suspended;
    std::size_t k = 0;
    try {
        std::exception_ptr namingFailure;
        const std::size_t named = nameBackupsAhead(pending, namingFailure);
        SystemError error = 0;
        const std::size_t flushed = flushNewFiles(pending, shared_, tickets, error);
        // The backups named ahead are durable before any file they keep is replaced: their content came with the
        // flush, their names need their folders flushed (a file system's flush does not always write the folders
        // before its flush of the disk's cache: ext4 without a journal).
        if (std::any_of(pending.begin(), pending.end(),
                        [](const Pending& file) { return file.named && !file.copyInstead; }))
            flushDirectories();
        bool backupsPlaced = false;
        for (; k < pending.size(); ++k) {
            Pending& file = pending[k];
            if (k == named)
                std::rethrow_exception(namingFailure);
            if (k == flushed)
                failFileCall(msg::streamWriteError, file.given, error);
            if (k > 0 && pending[k - 1].group != file.group)
                backupsPlaced = false;
            // The backups of a group written on their own are on the disk for good before the files they keep
            // are replaced.
            if (!file.backup && backupsPlaced) {
                flushDirectories();
                backupsPlaced = false;
            }
            backupsPlaced = placeOne(file, release_) || backupsPlaced;
            if (file.placed)
                file.placed();
        }
        placed.groups = groups;
    } catch (...) {
        placed.groups = k < pending.size() ? pending[k].group : groups;
        placed.failure = std::current_exception();
    }
    return placed;
}

} // namespace quillbox
