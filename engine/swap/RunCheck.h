#pragma once

#include "swap/PairPlan.h"
#include "swap/SwapFiles.h"
#include "units/BackupNames.h"

#include <optional>
#include <string>
#include <vector>

namespace quillbox {

// Everything a pair will write (writes: which of its files; their backups when options.makeBackups is set,
// under the names backupName gives), checked the way it will be written before anything of the pair is: a pair is never left
// half swapped because its unit (or a backup) turns out not to be writable after its form was replaced. In the
// order of the writes, so that the message names the file that would have failed first.
void checkPairWritable(const PairPaths& paths, const LoadedStamps& stamps, const PairWrites& writes,
                       const SwapOptions& options);

// The name the backup of a file gets: simple as it is, or the next numbered one (options.backupNaming), the
// folder's numbers looked up in options.backupNumbers when there is one.
std::string backupName(const std::string& simple, const SwapOptions& options);

// A backup has been written under name (as backupName gave it): the run's later numbers count it.
void backupWritten(const std::string& name, const SwapOptions& options);

// Every form and unit read, and everything every pair will write checked, before anything is written; the
// first problem in list order fails the run. Forms and units met a second time (under another name) are
// taken once, as the run takes them. With several jobs the pairs are checked at once. planned: the files
// checked must be those of the plan. A run asked to stop ends with SwapInterrupted, nothing written.
void checkWholeRun(const std::vector<PlannedPair>& plan, const SwapOptions& options, bool planned);

} // namespace quillbox
