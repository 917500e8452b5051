/*
 * Lists directories, file names and mount points for browsing, and tests names against wildcard
 * masks. The functions share no state: each call works from its arguments and the file system as
 * it is then. A file listing passes the name of each regular file through the mask test, which
 * splits the mask and hands its patterns to one matcher. Outside Windows the volumes come from the
 * mount table, whose text is parsed and filtered before each mount point is checked to be a
 * directory. Read errors are not passed on; they only make a list shorter or empty.
 */
#include "DirectoryListing.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "base/SameName.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace quillbox {
namespace {

namespace fs = std::filesystem;

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

constexpr char separator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

void sortNames(Lines& names)
{
    // The byte order breaks ties so that names differing only in case always list the same way.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        if (lessIgnoringCase(a, b))
            return true;
        if (lessIgnoringCase(b, a))
            return false;
        // "A.dfm" and "a.dfm" reach this line, as neither is less when case is ignored; 'A' (65)
        // sorts before 'a' (97).
        return a < b;
    });
}

bool globMatch(std::string_view name, std::string_view pattern)
{
    // Iterative wildcard match with one backtrack point: linear enough for file names, no recursion.
    std::size_t n = 0;
    std::size_t p = 0;
    // The position of the last '*' seen, and below it the place in the name where the run it
    // stands for ends. A later '*' overwrites both, because an earlier one never has to be
    // stretched again once a later one is reached.
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        // The star is tested before the plain characters, so that a '*' in the name itself cannot
        // use up the wildcard as an ordinary match.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || isSameName(pattern.substr(p, 1), name.substr(n, 1)))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Stretch the last star by one byte and retry what follows it. With "a.b.c" and "*.c",
            // the '.' after "a" matches but 'b' is not 'c', so the star grows from "a" to "a." and
            // then to "a.b", after which ".c" fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so whatever is left of the pattern may only be stars: "main*" matches
    // "main", but "main?" does not.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Mount table fields escape blanks, tabs, newlines and backslashes as three octal digits.
std::string decodeMountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three more characters must follow the backslash; a shorter or non-octal sequence is
        // copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // A first digit of at most 3 keeps the value within one byte (octal 377 is 255). For
            // "\040" the result is 0 + 4 * 8 + 0 = 32, a blank.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isPseudoFileSystem(std::string_view type)
{
    // Types are compared exactly, case included. The array size must follow the list: a number too
    // small does not compile, one too large adds empty names.
    static constexpr std::array<std::string_view, 24> pseudo = {
        "proc",      "sysfs",     "devtmpfs", "devpts",     "tmpfs",       "cgroup",   "cgroup2",   "securityfs",
        "pstore",    "debugfs",   "tracefs",  "mqueue",     "hugetlbfs",   "configfs", "fusectl",   "bpf",
        "autofs",    "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",      "ramfs",    "selinuxfs", "overlay",
    };
    return std::find(pseudo.begin(), pseudo.end(), type) != pseudo.end();
}

} // namespace

std::string joinPath(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    // An empty directory also gets the separator, so back() is never called on an empty string.
    if (path.empty() || !isSeparator(path.back()))
        path += separator;
    path += name;
    return path;
}

Lines ancestorDirectories(const std::string& directory)
{
    Lines chain;
    const fs::path path(directory);
    fs::path current = path.root_path();
    // A relative path has no root, so "a/b" gives just "a" and "a/b".
    if (!current.empty())
        chain.push_back(current.string());
    // "/home/me/" gives "/", "/home" and "/home/me". The path's iteration ends with an empty part
    // for the trailing separator, and appending that would list the last directory twice.
    for (const auto& part : path.relative_path()) {
        if (part.empty())
            continue; // a trailing separator
        current /= part;
        chain.push_back(current.string());
    }
    return chain;
}

Lines subdirectoryNames(const std::string& directory)
{
    Lines names;
    std::error_code ec;
    // A directory that cannot be opened sets ec and the loop never runs; an error while advancing
    // ends it and keeps the names found so far.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so that an entry whose type cannot be read is skipped without ending
        // the listing.
        std::error_code typeError;
        if (it->is_directory(typeError))
            names.push_back(it->path().filename().string());
    }
    sortNames(names);
    return names;
}

Lines maskPatterns(std::string_view mask)
{
    Lines patterns;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = mask.find(';', start);
        // There is one more pattern than there are ';' characters, empty ones included: "*.DFM;"
        // gives "*.DFM" and "", and an empty mask gives one empty pattern.
        patterns.emplace_back(mask.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return patterns;
}

bool matchesPattern(std::string_view name, std::string_view pattern)
{
    // The blank has to be refused here, since the matcher would take it literally and let " *.PAS"
    // match a file named " x.PAS".
    if (pattern.empty() || pattern.front() == ' ')
        return false;
    return globMatch(name, pattern);
}

bool matchesMask(std::string_view name, std::string_view mask)
{
    const Lines patterns = maskPatterns(mask);
    return std::any_of(patterns.begin(), patterns.end(),
                       [name](const std::string& pattern) { return matchesPattern(name, pattern); });
}

Lines matchingFileNames(const std::string& directory, std::string_view mask)
{
    Lines names;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // The type is tested before the mask, so a directory named "old.dfm" is not listed as a
        // file.
        if (!it->is_regular_file(typeError))
            continue;
        std::string name = it->path().filename().string();
        if (matchesMask(name, mask))
            names.push_back(std::move(name));
    }
    sortNames(names);
    return names;
}

Lines volumesFromMountTable(std::string_view table)
{
    // The root is put in before parsing, so it is present even when the table is empty or gives
    // "/" a type that is filtered out, such as overlay.
    Lines volumes{"/"};
    for (const auto& line : splitLines(table)) {
        // device mount-point type options dump pass
        std::array<std::string_view, 3> fields;
        std::size_t count = 0;
        std::size_t pos = 0;
        // The fields are views into this line and are valid only within this pass of the loop.
        const std::string_view text(line);
        while (count < fields.size() && pos < text.size()) {
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
                ++pos;
            const std::size_t start = pos;
            while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t')
                ++pos;
            // Blanks at the end of a line leave an empty run, which must not count as a field.
            if (pos > start)
                fields[count++] = text.substr(start, pos - start);
        }
        if (count < fields.size() || isPseudoFileSystem(fields[2]))
            continue;
        // Decoded before the search, so that duplicates are compared as real paths:
        // "/mnt/my\040disk" is looked up and stored as "/mnt/my disk".
        std::string mountPoint = decodeMountField(fields[1]);
        if (std::find(volumes.begin(), volumes.end(), mountPoint) == volumes.end())
            volumes.push_back(std::move(mountPoint));
    }
    return volumes;
}

Lines mountedVolumes()
{
#ifdef _WIN32
    Lines volumes;
    for (char drive = 'C'; drive <= 'Z'; ++drive) {
        const std::string root = std::string(1, drive) + ":\\";
        std::error_code ec;
        // The overload with an error code returns false for a drive that is absent or not ready,
        // where the other would throw.
        if (fs::is_directory(root, ec))
            volumes.push_back(root);
    }
    return volumes;
#else
    std::string table;
    try {
        table = readFile("/proc/self/mounts");
    } catch (const Error&) {
        // Without a mount table the root alone can still be browsed.
    }
    Lines volumes;
    // The parsed list lives until the loop ends, so its strings can be moved out.
    for (auto& volume : volumesFromMountTable(table)) {
        std::error_code ec;
        // Containers mount single files (resolv.conf, hosts) that cannot be browsed into.
        if (fs::is_directory(volume, ec))
            volumes.push_back(std::move(volume));
    }
    // Puts the root back if the directory check above dropped it.
    if (volumes.empty() || volumes.front() != "/")
        volumes.insert(volumes.begin(), "/");
    return volumes;
#endif
}

} // namespace quillbox
