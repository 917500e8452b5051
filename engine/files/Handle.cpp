/*
 * Repeats single read and write calls until a whole buffer has gone through, and splits and joins
 * paths purely as text, without asking the file system. The path functions share rootLength, which
 * measures the leading part that must not be cut off. Errors of reads and writes come back as
 * values, and failFileCall turns such a value into an exception.
 */
#include "files/Handle.h"

#include "base/Error.h"

#include <algorithm>

namespace quillbox::files {

Transfer readFully(Handle handle, char* into, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const Transfer got = systemCalls().read(handle, into + done, count - done);
        if (got.error != 0)
            return {done, got.error};
        // A count below the one asked for, with error 0, therefore means that the file ended.
        if (got.count == 0)
            break;
        done += got.count;
    }
    return {done, 0};
}

SystemError writeAll(Handle handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        const Transfer put = systemCalls().write(handle, bytes.data(), bytes.size());
        if (put.error != 0)
            return put.error;
        if (put.count == 0)
            return -1;  // no progress and no reason: stop rather than loop
        bytes.remove_prefix(put.count);
    }
    return 0;
}

namespace {

#ifdef _WIN32
constexpr std::string_view separators = "\\/";
constexpr char separator = '\\';
// "C:" and "\\server\share" stand before the first separator of a path's folders.
std::size_t rootLength(std::string_view path)
{
    if (path.size() >= 2 && path[1] == ':')
        return path.size() > 2 && separators.find(path[2]) != std::string_view::npos ? 3 : 2;
    return path.size() >= 1 && separators.find(path[0]) != std::string_view::npos ? 1 : 0;
}
#else
constexpr std::string_view separators = "/";
constexpr char separator = '/';
std::size_t rootLength(std::string_view path)
{
    return !path.empty() && path[0] == '/' ? 1 : 0;
}
#endif

} // namespace

std::string_view nameOf(std::string_view path)
{
    const auto at = path.find_last_of(separators);
    const std::size_t start = at == std::string_view::npos ? rootLength(path) : at + 1;
    return path.substr(std::max(start, rootLength(path)));
}

std::string directoryOf(const std::string& path)
{
    const std::size_t root = rootLength(path);
    auto end = path.find_last_of(separators);
    // For "/a" the separator found is the root itself, so the result is "/"; a bare "a" gives ".".
    if (end == std::string::npos || end < root)
        return root > 0 ? path.substr(0, root) : std::string(".");
    // Drops repeated separators, so that "a//b" gives "a" and not "a/".
    while (end > root && separators.find(path[end - 1]) != std::string_view::npos)
        --end;
    return end <= root ? path.substr(0, root) : path.substr(0, end);
}

std::string pathIn(const std::string& directory, std::string_view name)
{
    std::string path = directory;
    // A bare "C:" gets no separator, since "C:x" is relative to the current folder of that drive
    // and "C:\x" is not.
    if (!path.empty() && separators.find(path.back()) == std::string_view::npos
        && !(path.size() == rootLength(path) && path.back() == ':'))
        path += separator;
    path.append(name);
    return path;
}

void failFileCall(std::string_view pattern, const std::string& path, SystemError error)
{
    // The -1 of writeAll is no system error number, so it gets an empty reason, as 0 does.
    throw Error(formatMessage(pattern, path), path, error > 0 ? systemCalls().describe(error) : std::string());
}

} // namespace quillbox::files
