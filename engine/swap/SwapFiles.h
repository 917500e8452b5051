#pragma once

#include "base/Error.h"
#include "replace/ReplaceAll.h"
#include "rules/PropertyRules.h"
#include "uses/UsesClause.h"
#include "base/TextLines.h"
#include "units/BackupNames.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillbox {

class Workers;

// Where a swap run reports what it is doing; each call shows its text before it returns.
class SwapProgress {
public:
    virtual ~SwapProgress() = default;
    virtual void ShowFile(const std::string& formPath) = 0;
    virtual void ShowStatus(const std::string& status) = 0;
    // The run's changed lines so far: 64 bits, as a run over a large project can pass 2^31.
    virtual void ShowTotal(std::int64_t changedLines) = 0;
    // A listed form that is a file already swapped in this run, under another name (sameAs, as listed), is
    // skipped rather than swapped twice.
    virtual void ShowSkipped(const std::string& formPath, const std::string& sameAs)
    {
        static_cast<void>(formPath);
        static_cast<void>(sameAs);
    }
};

// What a run did (or, in a dry run, would have done) to one file of a form's unit.
struct UnitFileResult {
    std::string path;
    std::string backupPath;  // empty when no backup was made
    // The unit was swapped (and backed up) with an earlier form of the run, under this or another name, and is
    // left alone this time.
    bool sharedWithEarlierForm = false;
    bool written = false;  // something was replaced in it, so it was written (in a dry run: would have been)
    std::size_t changedLines = 0;
    // The units the run put into its interface uses clause, and those it could not put there.
    std::vector<std::string> unitsAdded;
    std::vector<UsesWarning> usesWarnings;
    // Only when the observer asks for them: the bytes as read and as written.
    std::string textBefore;
    std::string textAfter;
};

// What a run did (or, in a dry run, would have done) to one form file and its unit. A file in which nothing is
// replaced is neither written nor backed up.
struct SwapFileResult {
    std::string formPath;
    std::string formBackupPath;  // empty when no backup was made
    bool textForm = false;       // the form file is a text form file, kept as text
    bool formWritten = false;
    std::size_t formChangedLines = 0;
    std::vector<UnitFileResult> units;  // every file of the form's unit (and the resource files it includes)
    // The resource files ({$I main.lrs}) the form's unit includes that do not exist, as looked for beside it.
    std::vector<std::string> missingResources;
    // For each property rule of the run (those of SwapOptions::propertyRules, one after another), how many
    // properties it removed or renamed in this form.
    std::vector<std::size_t> ruleCounts;
    // Only when the observer asks for them: the form's text as it was and as it is written (for a binary form
    // its text form, as to-text shows it).
    std::string formTextBefore;
    std::string formTextAfter;

    // The form and unit files written (or, in a dry run, that would be), backups not counted.
    std::size_t filesWritten() const;
    std::size_t unitChangedLines() const;
};

// Told about each file pair once it is written (in a dry run: once it would have been).
class SwapObserver {
public:
    virtual ~SwapObserver() = default;
    virtual bool wantsTexts() const { return false; }
    // Then fileDiff tells the unified diff of each pair's files that change, form first, right after fileSwapped
    // (and that of a source as it is swapped), each under its path, in parts of about diffPartSize bytes that
    // follow one another. It is made as the pair is told, from the lines the pair swapped, kept until then: no
    // copy of a text and no whole diff is held.
    virtual bool wantsDiff() const { return false; }
    virtual void fileSwapped(const SwapFileResult& result) = 0;
    virtual void fileDiff(const std::string& diff) { static_cast<void>(diff); }
    // A file of the run (a backup, a form or a unit) has been put in place; also for a pair that fails after
    // it, so that the files a failed run rewrote can be told. Files in which nothing was replaced are not.
    virtual void fileWritten(const std::string& path) { static_cast<void>(path); }
    // With SwapOptions::checkFirst, whether the check should find for each pair whether its source stands
    // anywhere (letter case ignored, also inside longer names) in the forms of the run (as their text) and their
    // units; if so, sourcesFound hears it, pair by pair, once the whole run is checked and before anything is
    // written. The files are read once for the check and this together.
    virtual bool wantsSourcesFound() const { return false; }
    virtual void sourcesFound(const std::vector<bool>& found) { static_cast<void>(found); }
    // A source swapped apart from any form (see SwapSources) is done, written or not.
    virtual void sourceSwapped(const UnitFileResult& result) { static_cast<void>(result); }
};

// How a run goes, one value from the command line or the window down to each pair.
struct SwapOptions {
    // Each form and unit file is backed up (formBackupPath, unitBackupPath) before it changes.
    bool makeBackups = false;
    // Every file is loaded and swapped in memory, with the same reports and counts, and nothing is written:
    // no file, no backup, no temporary.
    bool dryRun = false;
    // Whole identifiers by default: a source inside a longer name (TButtonStyle, RightButton) is a different
    // name, which replacing would break.
    Match match = Match::WholeWord;
    // Before anything is written, every form and unit is read, the rules and pairs are applied to it in memory,
    // and every file, backup and folder the run will write is checked writable, as each pair is checked before
    // it is written (a file in which nothing changes is not: a read-only one is left alone); the first problem
    // fails the run with nothing written.
    bool checkFirst = false;
    SwapObserver* observer = nullptr;
    // When set, a unit in which the run puts a destination class gets that class's unit in its interface uses
    // clause, unless a uses clause names it already (see updateUsesClause).
    const UsesSettings* uses = nullptr;
    // Rules for the properties of the objects whose class a pair swaps, applied to the form's text before the
    // pairs (see applyPropertyRules); with checkFirst, a rename that cannot be made fails the run before
    // anything is written.
    std::vector<ClassRules> propertyRules;
    // How many form pairs are swapped at once, each on a thread of its own; 1 swaps one after another on the
    // calling thread. With more, every file is still rewritten once (a file met under a second name is told
    // apart by its identity before any pair starts, and taken by the first pair that names it, as one after
    // another), and the progress and the observer still hear of the pairs one at a time, pair by pair in list
    // order, with the totals that order gives: the same reports as one after another, each pair's reports
    // kept until the pairs before it are told. After a failure no pair is started; the pairs under way are
    // finished and told, the failed one last, and the failure is raised (of several, the one of the first
    // pair in list order).
    unsigned jobs = 1;
    // The threads the pairs are checked and swapped on with more than one job; SwapFiles starts them where they
    // are not given. Given, they may be started early, while the files are still being listed.
    std::shared_ptr<Workers> workers;
    // With one job too, the new files of several pairs are written beside, flushed to the disk together and then
    // put in place, as they always are with more jobs (see ReplaceBatch): the pairs are swapped as by several
    // jobs, on the calling thread, each pair's reports kept until its files are in place.
    bool flushPairsTogether = false;
    // How the backups are named when they are made: one a file, or numbered so that every earlier one is kept.
    BackupNaming backupNaming = BackupNaming::Simple;
    // The numbered backups the run has named, so that each folder is listed once a run; SwapFiles makes one
    // when it is not given.
    std::shared_ptr<BackupNumbers> backupNumbers;
    // Once it holds true (set from any thread, or from a signal handler: the flag is lock-free), no pair
    // starts; the pairs under way finish and are told, and the run ends with SwapInterrupted. Read between
    // pairs only, so a pair is never left half swapped.
    const std::atomic<bool>* stopRequested = nullptr;
};

// options with what one run keeps for itself from its first file to its last (backupNumbers), made where it is not
// given.
SwapOptions withRunState(const SwapOptions& options);

// The run the command line and the window make: the whole run checked before anything is written, and
// defaultSwapJobs() pairs at once.
SwapOptions wholeRunOptions();

// The number of processors this process may run on, at most 8: beyond that the disk, not the processors, sets
// the pace.
unsigned defaultSwapJobs();

// A run that stopped because it was asked to (SwapOptions::stopRequested), with msg::interrupted.
class SwapInterrupted : public Error {
public:
    SwapInterrupted() : Error(std::string(msg::interrupted)) {}
};

// Rewrites every form file of formFiles and its unit files so that srcNames[k] becomes dstNames[k], pair by
// pair in order, writing backups first when makeBackups is set: a byte copy of each file that changes, made
// before it is replaced. A file in which nothing is replaced is neither written nor backed up. Returns the number
// of changed lines.
std::int64_t SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
                       bool makeBackups, SwapProgress& progress);

// The same run as options say.
std::int64_t SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
                       SwapProgress& progress, const SwapOptions& options);

// The message that ends a run: "Swapped 12 times in 4 file(s)." for 12 changed lines in 4 rewritten files
// (forms and units written; backups not counted).
std::string completionMessage(std::int64_t changedLines, std::int64_t fileCount);

} // namespace quillbox
