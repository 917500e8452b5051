#pragma once

// The Pascal sources of a project that are no form's unit (program and package files, include files, units
// without a form), swapped with the same rules as a form's unit.

#include "swap/SwapFiles.h"

#include <string>
#include <vector>

namespace quillbox {

// Whether the file name is a Pascal source's: .pas, .dpr, .dpk, .inc, .lpr or .pp, in any letter case.
bool isPascalSourceName(std::string_view name);

// The backup of a source: the last two letters of its extension become "bk" in their letter case (X.dpr →
// X.dbk, X.inc → X.ibk, X.pas → X.pbk), a two-letter one its last (X.pp → X.pbk).
std::string sourceBackupPath(std::string_view path);

// Every source read and checked writable (with its backup when backups are made), as SwapSources does first
// with checkFirst; the first problem fails.
void checkSources(const std::vector<std::string>& paths, const SwapOptions& options);

// Swaps each source of paths, one after another, as a form's unit is swapped: every pair over every line,
// whole identifiers or not as options say, every byte outside the replaced names kept, a file in which nothing
// is replaced neither written nor backed up, a .pas unit given the units its new classes need (options.uses),
// backups first (options.makeBackups, backupNaming). With options.checkFirst every source is read and checked
// writable before any is written. progress shows each source, its steps and the run's total after changedLines
// (the total of the form run before it). Once options.stopRequested holds true no source starts and the run
// ends with SwapInterrupted. An observer that wants diffs is told each source's as it is swapped. Returns what was
// done to each, in order.
std::vector<UnitFileResult> SwapSources(const std::vector<std::string>& paths, const Lines& srcNames,
                                        const Lines& dstNames, SwapProgress& progress, const SwapOptions& options,
                                        int& changedLines);

} // namespace quillbox
