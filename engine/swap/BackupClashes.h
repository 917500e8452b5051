#pragma once

#include "swap/PairPlan.h"

#include <string>
#include <vector>

namespace quillbox {

// A file of a run and the simple backup it would get.
struct PlannedBackup {
    std::string file;
    std::string backup;
};

// The simple backups of every file each pair of the plan may write: its form and the units it does not share.
std::vector<PlannedBackup> backupsOfPlan(const std::vector<PlannedPair>& plan);

// Two files of one run whose simple backups are one file (X.dpr and X.dfm both back up to X.dbk) would lose the
// first one's original to the second's backup: such a run is refused with msg::backupsClash, naming both files.
// Backups are the same where their folders are one folder (by identity, as far as it exists) and their names
// one name (letter case folded where the file system folds it), or where both exist and are one file.
void checkBackupsDistinct(const std::vector<PlannedBackup>& backups);

} // namespace quillbox
