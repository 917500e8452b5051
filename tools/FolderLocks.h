#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillbox::cli {

// Locks on the folders a run writes in, so that two runs over the same files never interleave: each folder is
// locked (an advisory lock on the folder itself, which the system drops when the process ends however it ends)
// before the run reads anything in it and held until the run is over. A run that finds a folder locked by
// another one waits for it, telling so through waiting first, and then reads the files as that run left them.
// A run that only reads (a dry run) takes shared locks: it waits for a writing run, not for another reader.
// Folders are locked in one order (sorted by their full path), so two runs waiting for each other cannot
// happen. A run asked to stop while it waits (stopRequested) ends with SwapInterrupted, having read nothing.
class FolderLocks {
public:
    FolderLocks(const std::vector<std::string>& folders, bool exclusive,
                const std::function<void(const std::string& folder)>& waiting,
                const std::function<bool()>& stopRequested);
    ~FolderLocks();
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    std::vector<int> descriptors_;
};

} // namespace quillbox::cli
