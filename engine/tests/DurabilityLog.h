#pragma once

// The flushes and renames of the file layer, recorded through its test seam in the order they happen (from any
// thread), for the tests of the order the durability rules ask for.

#include "files/FileIo.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace quillbox::testsupport {

// While one exists, every flush of a new file ("flush NAME"), rename ("rename NAME") and directory flush
// ("flush dir NAME") is recorded, each by the last part of its path.
class DurabilityLog {
public:
    DurabilityLog()
    {
        const std::lock_guard lock(mutex());
        recorded().clear();
        setReplaceStepHook(record);
    }
    ~DurabilityLog() { setReplaceStepHook(nullptr); }
    DurabilityLog(const DurabilityLog&) = delete;
    DurabilityLog& operator=(const DurabilityLog&) = delete;

    std::vector<std::string> events() const
    {
        const std::lock_guard lock(mutex());
        return recorded();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& recorded()
    {
        static std::vector<std::string> events;
        return events;
    }
    static void record(ReplaceStep step, const std::string& path)
    {
        const char* name = nullptr;
        switch (step) {
        case ReplaceStep::Sync: name = "flush "; break;
        case ReplaceStep::Rename: name = "rename "; break;
        case ReplaceStep::DirectorySync: name = "flush dir "; break;
        default: return;
        }
        const std::lock_guard lock(mutex());
        recorded().push_back(name + std::filesystem::path(path).filename().string());
    }
};

// Where event stands in events from index from on; events.size() when it does not.
inline std::size_t indexOf(const std::vector<std::string>& events, const std::string& event, std::size_t from = 0)
{
    for (std::size_t k = from; k < events.size(); ++k)
        if (events[k] == event)
            return k;
    return events.size();
}

} // namespace quillbox::testsupport
