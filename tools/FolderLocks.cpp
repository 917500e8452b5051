/*
 * Takes one flock on each folder of a run in the constructor and gives them all up in the
 * destructor. The folders are first brought to full paths, sorted and freed of duplicates, then
 * opened and locked one after another, with descriptors_ holding what has been opened so far. On
 * Windows no lock is taken.
 */
#include "FolderLocks.h"

#include "swap/SwapFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace quillbox::cli {

namespace fs = std::filesystem;

FolderLocks::FolderLocks(const std::vector<std::string>& folders, bool exclusive,
                         const std::function<void(const std::string& folder)>& waiting,
                         const std::function<bool()>& stopRequested)
{
    std::vector<std::pair<std::string, std::string>> ordered;  // full path, as given
    for (const auto& folder : folders) {
        std::error_code ec;
        fs::path full = fs::absolute(fs::path(folder.empty() ? "." : folder), ec);
        if (!ec)
            full = fs::weakly_canonical(full, ec);
        ordered.emplace_back(ec ? folder : full.string(), folder.empty() ? "." : folder);
    }
    // Duplicates must go, not only for tidiness: a flock belongs to the opened descriptor, so
    // opening "forms" and "./forms" both would make an exclusive run wait for itself without end.
    // Both have the same full path and become one entry.
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  ordered.end());
#ifndef _WIN32
    const int kind = exclusive ? LOCK_EX : LOCK_SH;
    for (const auto& [full, given] : ordered) {
        const int fd = ::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened is left to the run's checks, which name it.
        if (fd < 0)
            continue;
        descriptors_.push_back(fd);
        // Asked again and again rather than waited for in one call, so that Ctrl-C is heard meanwhile.
        for (bool told = false;;) {
            if (::flock(fd, kind | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
                break;
            if (!told && errno == EWOULDBLOCK)
                waiting(given);
            told = true;
            if (stopRequested()) {
                // The destructor does not run for an object whose constructor throws, so the
                // descriptors opened so far are closed here, which drops their locks.
                for (const int held : descriptors_)
                    ::close(held);
                descriptors_.clear();
                throw SwapInterrupted();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
#else
    static_cast<void>(exclusive);
    static_cast<void>(waiting);
    static_cast<void>(stopRequested);
#endif
}

FolderLocks::~FolderLocks()
{
#ifndef _WIN32
    for (const int fd : descriptors_)
        ::close(fd);
#endif
}

} // namespace quillbox::cli
