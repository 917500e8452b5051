#pragma once

#include "units/UnitKinds.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace quillbox {

// The names of the backups of a form's files. Every file of a run has a backup name of its own: X.dfm and X.fmx,
// or Main.dfm and Main.DFM where the file system tells letter case apart, never share one. A backup's extension
// takes the letter case of the extension of the file it keeps, letter by letter, so that on a file system that
// ignores letter case the names are the classic ones (MAIN.DFM → MAIN.DBK, the same file as MAIN.dbk).

// The backup of a form file: .dfm → .dbk, .fmx → .fbk, .xfm → .xbk, .lfm → .lbk; a path with another extension gets
// siblingPath(formPath, "dbk").
std::string formBackupPath(std::string_view formPath);

// The backup of a file of a unit: the file kind's backup extension in place of the unit's (MAIN.pas → MAIN.pbk,
// MAIN.PAS → MAIN.PBK).
std::string unitBackupPath(std::string_view unitPath, const UnitFileKind& file);

// How backups are kept from one run to the next.
enum class BackupNaming {
    Simple,    // one backup a file, replaced by the next run's
    Numbered,  // every backup kept: the next one is the backup name with ".~N~" added, N one more than the largest
               // N already in the directory (1 when there is none), as GNU's numbered backups
};

// The name of the next numbered backup for backupPath: backupPath + ".~N~". Names of that shape in the directory
// are looked for exactly as they are spelt.
std::string numberedBackupPath(const std::string& backupPath);

// The numbered backups of one run: each folder is listed once, the first time a backup in it is named, rather
// than once for each file of the run it holds. The names given are those numberedBackupPath gives while no other
// program adds backups to the folder; a backup the run writes is told with written, so that a later name in the
// run counts it. Safe to use from several threads at once.
class BackupNumbers {
public:
    std::string next(const std::string& backupPath);
    void written(const std::string& numberedPath);
    // How many folders have been listed.
    std::size_t foldersListed() const;

private:
    // Each folder (as spelt) with the largest number of each backup name in it.
    std::map<std::string, std::map<std::string, std::uint64_t>> folders_;
    mutable std::mutex mutex_;
};

} // namespace quillbox
