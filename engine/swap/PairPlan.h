#pragma once

#include "base/Error.h"
#include "base/Messages.h"
#include "files/FileIo.h"
#include "units/UnitKinds.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {

class Workers;

// A file of a form's unit as the pair takes it.
struct PairUnit {
    std::string path;
    std::string backup;  // its backup's name (for numbered backups, the name the numbers are added to)
    const UnitFileKind* kind = nullptr;
    bool shared = false;  // an earlier pair's (the same file, under this or another name): neither backed up nor
                          // written again
    std::optional<FileStamp> seen;  // the identity the pair must find when it loads it, when planned
};

// The files of one form file's pair: the form and every file of its unit.
struct PairPaths {
    std::string form;
    std::string formBackup;
    const UnitKind* unitKind = nullptr;
    std::vector<PairUnit> units;
    // The resource files the unit includes that do not exist, as looked for (FormUnits::missingResources).
    std::vector<std::string> missingResources;
};

// The form's unit as found on the disk (findFormUnits); a missing unit is named as the first kind would name it,
// so that loading it fails with its name.
PairPaths pairPathsOf(const std::string& formPath);

// A file's identity on the disk (device, inode: the same under any name or link); nothing where no file is.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;
std::optional<FileIdentity> fileIdentity(const std::string& path);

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
    // Marks each unit of paths that an earlier pair swapped as shared, and takes the others as this pair's.
    void takeUnits(PairPaths& paths, bool planned);
    // The same with each unit's stamp as looked at before (in the order of paths.units), for a plan.
    void takeUnits(PairPaths& paths, const std::vector<std::optional<FileStamp>>& stamps);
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
    std::optional<FileStamp> formSeen;  // the identity the pair must find when it loads its form
};

// The stamps a pair's files had when they were loaded: the form's, and each unit file's the pair swaps (none for
// a shared one), in the order of PairPaths::units.
struct LoadedStamps {
    FileStamp form;
    std::vector<std::optional<FileStamp>> units;
};

// What of a pair is written, in the order of PairPaths::units: a file in which nothing was replaced is neither
// written nor backed up.
struct PairWrites {
    bool form = true;
    std::vector<bool> units;
};

// Which file each listed form and its unit are, in list order: a form met before under another name is
// skipped, a unit met before is left to the pair that met it first, as one pair after another decides it.
// The files are looked at on the threads of workers where given.
std::vector<PlannedPair> planPairs(const std::vector<std::string>& formFiles, Workers* workers = nullptr);

// A file a pair loads must be the one planned for it: had another program put a file under its name (or a
// link to one another pair takes), two pairs could rewrite one file.
void checkPlanned(const std::string& path, const std::optional<FileStamp>& planned, const FileStamp& loaded);

// Loads the file at path with load, which reads it once (readFile), and gives the stamp the file it read had:
// the same when it was opened and when the read was done, or the file changed while it was read.
template <typename Load>
FileStamp loadStamped(const std::string& path, Load&& load)
{
    const StampOfRead read(path);
    load();
    return read.stamp();
}

} // namespace quillbox
