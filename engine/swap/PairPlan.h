#pragma once

#include "base/Error.h"
#include "base/Messages.h"
#include "files/FileIo.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {

// The files of one form file's pair.
struct PairPaths {
    std::string form;
    std::string unit;
    std::string formBackup;
    std::string unitBackup;
};

PairPaths pairPathsOf(const std::string& formPath);

// The files a run has swapped, by identity, so that a file under a second name (./F.dfm, a link, a unit found
// through letter case) is not swapped a second time: the pairs would be applied twice, and its backup would
// keep the swapped text instead of the original.
class SwappedFiles {
public:
    // The path under which the form was swapped before, if it was.
    // A form that is the unit of an earlier pair (a hard link, a form listed under its unit's name) counts as
    // swapped too: no file is rewritten by two pairs.
    std::optional<std::string> formSwappedAs(const std::optional<FileStamp>& stamp) const;
    bool unitSwapped(const std::optional<FileStamp>& stamp) const;
    void addForm(const FileStamp& stamp, const std::string& path) { forms_.emplace(key(stamp), path); }
    void addUnit(const FileStamp& stamp, const std::string& path) { units_.emplace(key(stamp), path); }
    // The new file that replaced a form or unit. The system may give it the number of a file replaced
    // earlier in the run (which is gone, or the number would not be free): it is this file's now.
    void addNewForm(const FileStamp& stamp, const std::string& path);
    void addNewUnit(const FileStamp& stamp, const std::string& path);

private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    static Key key(const FileStamp& stamp) { return {stamp.device, stamp.inode}; }
    std::map<Key, std::string> forms_;
    std::map<Key, std::string> units_;
};

// One listed form as the run will take it, decided before any pair starts when pairs are swapped at once.
struct PlannedPair {
    std::string formPath;
    std::optional<std::string> sameAs;  // skipped: the same file as this earlier form (as listed)
    PairPaths paths;
    bool unitShared = false;            // the unit is an earlier pair's: neither backed up nor written
    std::optional<FileStamp> formSeen;  // the identities the pair must find when it loads its files
    std::optional<FileStamp> unitSeen;
};

// Which file each listed form and its unit are, in list order: a form met before under another name is
// skipped, a unit met before is left to the pair that met it first, as one pair after another decides it.
std::vector<PlannedPair> planPairs(const std::vector<std::string>& formFiles);

// A file a pair loads must be the one planned for it: had another program put a file under its name (or a
// link to one another pair takes), two pairs could rewrite one file.
void checkPlanned(const std::string& path, const std::optional<FileStamp>& planned, const FileStamp& loaded);

// Loads the file at path with load and gives the stamp it had: the same before and after the load, or the file
// changed while it was read.
template <typename Load>
FileStamp loadStamped(const std::string& path, Load&& load)
{
    const auto before = fileStamp(path);
    load();
    const auto after = fileStamp(path);
    if (!before || !after || !after->unchangedFrom(*before))
        fail(msg::fileChangedDuringSwap, path);
    return *after;
}

} // namespace quillbox
