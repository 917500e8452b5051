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
    flushes_.after(directory, [&] {
        files::syncDirectoryNow(directory);
        return 0;
    });
}

void SharedDirectorySync::add(const std::string& directory)
{
    const std::lock_guard lock(mutex_);
    pending_[directory] = true;
}

void SharedDirectorySync::flushAll() noexcept
{
    std::vector<std::string> pending;
    {
        const std::lock_guard lock(mutex_);
        for (auto& [directory, renamedInto] : pending_) {
            if (std::exchange(renamedInto, false))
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
