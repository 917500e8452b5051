#pragma once

// The Pascal sources of a project that are no form's unit (program and package files, include files, units
// without a form), swapped with the same rules as a form's unit.

#include "swap/SwapFiles.h"
#include "uses/ClassUnits.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// Whether the file name is a Pascal source's: .pas, .dpr, .dpk, .inc, .lpr or .pp, in any letter case.
bool isPascalSourceName(std::string_view name);

// The backup of a source: the last two letters of its extension become "bk" in their letter case (X.dpr →
// X.dbk, X.inc → X.ibk, X.pas → X.pbk), a two-letter one its last (X.pp → X.pbk).
std::string sourceBackupPath(std::string_view path);

// The sources of paths a run swaps apart from formFiles, in order: each file once, however many names it is
// given under (a path twice, two spellings, a link, a hard link), and none that is a file of a form (the form or
// a file of its unit), which is swapped once, with its form. Files are told apart by their identity on the disk;
// a path where no file is is kept, so that loading it names it.
std::vector<std::string> sourcesApartFromForms(const std::vector<std::string>& paths,
                                               const std::vector<std::string>& formFiles);

// The class library whose units a source's new classes need: the Lazarus library for Free Pascal's own
// extensions (.pp, .lpr); for any other source the library of the run's forms when they all have the same one
// (all .lfm: the Lazarus library; all .fmx: FireMonkey; all .xfm: CLX); the VCL otherwise (no forms, or forms
// of several libraries).
ClassLibrary sourceClassLibrary(std::string_view sourcePath, const std::vector<std::string>& formFiles);

// Every source read and checked writable (with its backup when backups are made), as SwapSources does first
// with checkFirst; the first problem fails.
void checkSources(const std::vector<std::string>& paths, const SwapOptions& options);

// Swaps each source of paths, one after another, as a form's unit is swapped: every pair over every line,
// whole identifiers or not as options say, every byte outside the replaced names kept, a file in which nothing
// is replaced neither written nor backed up, a .pas or .pp unit given the units its new classes need
// (options.uses, from the table of sourceClassLibrary over formFiles), backups first (options.makeBackups,
// backupNaming). With options.checkFirst every source is read and checked writable before any is written.
// progress shows each source, its steps and the run's total after changedLines (the total of the form run
// before it); the observer hears of each source once it is done (sourceSwapped). Once options.stopRequested
// holds true no source starts and the run ends with SwapInterrupted. An observer that wants diffs is told each
// source's right after its sourceSwapped. Returns what was done to each, in order, without the texts.
std::vector<UnitFileResult> SwapSources(const std::vector<std::string>& paths, const std::vector<std::string>& formFiles,
                                        const Lines& srcNames, const Lines& dstNames, SwapProgress& progress,
                                        const SwapOptions& options, std::int64_t& changedLines);

// A run over forms and the sources beside them: every source checked with options.checkFirst, the forms swapped
// as SwapFiles swaps them, then the sources apart from them (sourcesApartFromForms) as SwapSources swaps them,
// with one count of changed lines, which it returns, and one numbering of backups.
std::int64_t SwapFormsAndSources(const std::vector<std::string>& formFiles, const std::vector<std::string>& sources,
                                 const Lines& srcNames, const Lines& dstNames, SwapProgress& progress,
                                 const SwapOptions& options);

} // namespace quillbox
