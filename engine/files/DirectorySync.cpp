#include "files/FileIo.h"
#include "files/Scopes.h"
#include "files/SystemCalls.h"

#include <algorithm>

namespace quillbox {

namespace files {

SystemError syncDirectoryNow(const std::string& directory)
{
    reachStep(ReplaceStep::DirectorySync, directory);
    return systemCalls().syncDirectory(directory);
}

} // namespace files

SharedDirectorySync::~SharedDirectorySync()
{
    flushAll();
}

int SharedDirectorySync::flushAfterNow(const std::string& directory) noexcept
{
    return flushes_.after(directory, [&] { return files::syncDirectoryNow(directory); });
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
    // After the renames: a folder whose flush fails then has nothing left to undo (a name that must be durable
    // before the run goes on is flushed by flushOrFailure instead).
    for (const auto& directory : directories_) {
        if (shared_)
            shared_->flushAfterNow(directory);
        else
            files::syncDirectoryNow(directory);
    }
    directories_.clear();
}

std::optional<std::pair<std::string, int>> DeferredDirectorySync::flushOrFailure()
{
    for (std::size_t k = 0; k < directories_.size(); ++k) {
        const std::string& directory = directories_[k];
        const int error = shared_ ? shared_->flushAfterNow(directory) : files::syncDirectoryNow(directory);
        if (error != 0) {
            // It and those after it stay to be flushed: the renames into them are not durable yet.
            directories_.erase(directories_.begin(), directories_.begin() + static_cast<std::ptrdiff_t>(k));
            return std::pair{directories_.front(), error};
        }
    }
    directories_.clear();
    return std::nullopt;
}

} // namespace quillbox
