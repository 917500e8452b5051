/*
 * Builds the names that temporaries get and later recognises those a dead process left in a
 * directory. The maker and the parser share the prefix and the host tag, so a change to the layout
 * has to be made in both. The cleanup lists a directory, reads a process number out of each name,
 * and deletes the file when that process is gone and the type and owner checks pass.
 */
#include "files/TemporaryNames.h"
#include "files/Handle.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace quillbox::files {

namespace {

constexpr std::string_view temporaryPrefix = ".quillbox-";

std::string hostTag()
{
    const std::string host = systemCalls().hostName();
    std::uint32_t hash = 2166136261u;
    for (const char c : host)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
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

} // namespace

std::string temporaryName()
{
    static std::atomic<unsigned> counter{0};
    return std::string(temporaryPrefix) + ourHostTag() + "-" + std::to_string(systemCalls().processId()) + "-"
           + std::to_string(counter.fetch_add(1));
}

std::uint64_t writerOf(std::string_view name)
{
    if (name.substr(0, temporaryPrefix.size()) != temporaryPrefix)
        return 0;
    name.remove_prefix(temporaryPrefix.size());
    const std::string& tag = ourHostTag();
    // The shortest tail that can follow the tag has four characters, as in "-7-0".
    if (name.substr(0, tag.size()) != tag || name.size() < tag.size() + 4 || name[tag.size()] != '-')
        return 0;
    name.remove_prefix(tag.size() + 1);
    const auto dash = name.find('-');
    // With "412-7" left, dash is 3 and the result is 412. At most nine digits before the dash keep
    // stoull in range; the check below allows at most ten after it.
    if (dash == std::string_view::npos || dash == 0 || dash > 9 || dash + 1 == name.size())
        return 0;
    const auto digitsOnly = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digitsOnly(name.substr(0, dash)) || !digitsOnly(name.substr(dash + 1)) || name.size() - dash > 11)
        return 0;
    return std::stoull(std::string(name.substr(0, dash)));
}

void removeStaleTemporaries(const std::string& directory)
{
    static std::mutex mutex;
    static std::set<std::string> visited;
    {
        const std::lock_guard lock(mutex);
        // The directory is claimed before the scan, so a second thread returns at once, perhaps
        // while the first is still deleting.
        if (!visited.insert(directory).second)
            return;
    }
    SystemCalls& calls = systemCalls();
    const std::uint64_t us = calls.processId();
    for (const std::string& name : calls.namesIn(directory)) {
        const std::uint64_t writer = writerOf(name);
        if (writer == 0 || writer == us || !calls.processGone(writer))
            continue;
        const std::string path = pathIn(directory, name);
        const Status st = calls.status(path, false);
        if (st.kind == FileKind::Regular && calls.ownedByUs(st))
            calls.remove(path);
    }
}

} // namespace quillbox::files
