#include "files/FileIo.h"
#include "files/Scopes.h"
#include "files/SystemCalls.h"

#include <algorithm>

namespace quillbox {

namespace files {

void syncDirectoryNow(const std::string& directory)
{
    reachStep(ReplaceStep::DirectorySync, directory);
    systemCalls().syncDirectory(directory);
}

} // namespace files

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
        files::syncDirectoryNow(directory);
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
        files::syncDirectoryNow(directory);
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
            files::syncDirectoryNow(directory);
    }
    directories_.clear();
}

} // namespace quillbox
