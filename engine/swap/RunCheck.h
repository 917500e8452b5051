#pragma once

#include "files/FileIo.h"
#include "swap/PairPlan.h"
#include "swap/SwapPair.h"
#include "swap/SwapFiles.h"
#include "replace/PairTables.h"
#include "units/BackupNames.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbox {

// Everything a pair will write (writes: which of its files; their backups when options.makeBackups is set,
// under the names backupName gives), checked the way it will be written before anything of the pair is: a pair is never left
// half swapped because its unit (or a backup) turns out not to be writable after its form was replaced. In the
// order of the writes, so that the message names the file that would have failed first. Each file written must
// still be the one loaded under its name with its stamp. folders: what the folders have answered already.
void checkPairWritable(const PairPaths& paths, const LoadedStamps& stamps, const PairWrites& writes,
                       const SwapOptions& options, FolderChecks& folders);

// The name the backup of a file gets: simple as it is, or the next numbered one (options.backupNaming), the
// folder's numbers looked up in options.backupNumbers when there is one.
std::string backupName(const std::string& simple, const SwapOptions& options);

// A backup has been written under name (as backupName gave it): the run's later numbers count it.
void backupWritten(const std::string& name, const SwapOptions& options);

// The pairs the run's check loaded, kept for the run so that it reads no file twice, up to a total size: the
// pairs the check reaches first (the first in list order, which the run takes first) until the kept texts reach
// it; the run loads the others again. Each pair is offered by one thread and taken by one, never at once.
class KeptLoads {
public:
    KeptLoads(std::size_t pairs, std::uint64_t mostBytes) : pairs_(pairs), mostBytes_(mostBytes) {}
    KeptLoads(const KeptLoads&) = delete;
    KeptLoads& operator=(const KeptLoads&) = delete;

    // Keeps the files of the pair at k of the plan, if they fit.
    void offer(std::size_t k, LoadedPair&& loaded);
    // The pair's files as the check loaded them, once; nothing where they were not kept.
    std::optional<LoadedPair> take(std::size_t k);
    // Whether a pair offered now may still be kept: once one did not fit, none is.
    bool hasRoom() const { return bytes_.load() < mostBytes_; }

private:
    std::vector<std::unique_ptr<LoadedPair>> pairs_;  // a pointer each: most pairs of a large run are not kept
    std::uint64_t mostBytes_;
    std::atomic<std::uint64_t> bytes_{0};
};

// Every form and unit read and swapped in memory (as each pair will swap it), and everything every pair will
// write checked, before anything is written; a file in which nothing changes is not checked writable. The first
// problem in list order fails the run. Forms and units met a second time (under another name) are taken once,
// as the run takes them. Simple backups that would be one file are refused (checkBackupsDistinct). With several jobs the pairs are checked at once, each thread with a line pass over
// tables. planned: the files checked must be those of the plan. A run asked to stop ends with SwapInterrupted,
// nothing written. With findSources, gives for each pair whether its source stands anywhere in the forms' texts
// and units (letter case ignored, also inside longer names); empty otherwise. With kept, the pairs' files are
// offered to it as loaded (those of a run with property rules are not: the check applies them).
std::vector<bool> checkWholeRun(const std::vector<PlannedPair>& plan, const SwapOptions& options, bool planned,
                                const std::shared_ptr<const PairTables>& tables, const Lines& srcNames,
                                const Lines& dstNames, bool findSources, KeptLoads* kept = nullptr);

} // namespace quillbox
