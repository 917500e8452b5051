/*
 * Replaces names in Pascal sources that belong to no form, on their own or after a run over forms.
 * SwapFormsAndSources first settles which sources stand apart, checks them, lets SwapFiles do the
 * forms and then calls SwapSources with the check turned off. SwapSources makes one pass and one
 * SourceRun for the whole list and hands each path to swapSource, which loads, replaces, backs up,
 * saves and reports in that order. The count of changed lines goes through by reference, so that
 * progress shows one running total.
 */
#include "swap/SwapSources.h"

#include "base/AnsiCase.h"
#include "base/UnifiedDiff.h"
#include "files/FileIo.h"
#include "replace/Utf8LinePass.h"
#include "swap/BackupClashes.h"
#include "swap/PairPlan.h"
#include "swap/RunCheck.h"
#include "swap/SwapPair.h"
#include "units/UnitFile.h"

#include <set>
#include <utility>

namespace quillbox {

namespace {

// Searching for separators as well as the dot keeps a dotted folder name from being taken for an
// extension: in lib.d/prog the last match is the slash, so the result is empty. The view points
// into path and leaves out the dot.
std::string_view extensionOf(std::string_view path)
{
    const auto dot = path.find_last_of("./\\");
    return dot == std::string_view::npos || path[dot] != '.' ? std::string_view() : path.substr(dot + 1);
}

} // namespace

bool isPascalSourceName(std::string_view name)
{
    const std::string extension = ansiLower(extensionOf(name));
    for (const std::string_view known : {"pas", "dpr", "dpk", "inc", "lpr", "pp"}) {
        if (extension == known)
            return true;
    }
    return false;
}

std::string sourceBackupPath(std::string_view path)
{
    // The dot stays with the stem, since the extension comes without it. P.DPR splits into P. and
    // DPR, keeps the D and ends as P.DBK; the last letter alone decides the case, so P.Dpr becomes
    // P.Dbk.
    const std::string_view extension = extensionOf(path);
    std::string backup(path.substr(0, path.size() - extension.size()));
    if (extension.size() >= 2) {
        backup.append(extension.substr(0, extension.size() - (extension.size() == 2 ? 1 : 2)));
        const bool upper = extension.back() >= 'A' && extension.back() <= 'Z';
        backup += upper ? "BK" : "bk";
    } else {
        // Too short to give up a letter: X.p becomes X.pbk, and X without an extension becomes
        // Xbk.
        backup.append(extension).append("bk");
    }
    return backup;
}

std::vector<std::string> sourcesApartFromForms(const std::vector<std::string>& paths,
                                               const std::vector<std::string>& formFiles)
{
    if (paths.empty())
        return {};  // no form need be looked at
    // Holds the files of the forms first and then each source kept, so that one set rules out both
    // a form's files and a source given twice.
    std::set<FileIdentity> taken;
    for (const auto& form : formFiles) {
        const PairPaths pair = pairPathsOf(form);
        if (const auto identity = fileIdentity(pair.form))
            taken.insert(*identity);
        for (const auto& unit : pair.units) {
            if (const auto identity = fileIdentity(unit.path))
                taken.insert(*identity);
        }
    }
    std::vector<std::string> apart;
    for (const auto& path : paths) {
        const auto identity = fileIdentity(path);
        // The second member of insert's result tells whether the identity is new, so the first
        // name given for a file is the one kept. A path without an identity is kept even when it
        // is given twice.
        if (!identity || taken.insert(*identity).second)
            apart.push_back(path);
    }
    return apart;
}

ClassLibrary sourceClassLibrary(std::string_view sourcePath, const std::vector<std::string>& formFiles)
{
    const std::string extension = ansiLower(extensionOf(sourcePath));
    // Decided before the forms are looked at, so a .pp source gets Lcl even beside forms of
    // another library.
    if (extension == "pp" || extension == "lpr")
        return ClassLibrary::Lcl;
    if (formFiles.empty())
        return ClassLibrary::Vcl;
    const ClassLibrary first = classLibraryOfForm(formFiles.front());
    for (const auto& form : formFiles) {
        if (classLibraryOfForm(form) != first)
            return ClassLibrary::Vcl;
    }
    return first;
}

void checkSources(const std::vector<std::string>& paths, const SwapOptions& options)
{
    for (const auto& path : paths) {
        // The stamp belongs to this read; checkUnchanged holds the file against it below.
        const FileStamp stamp = loadStamped(path, [&] { checkUnitFileLoads(path); });
        if (options.makeBackups) {
            // Lives to the end of this block, so it covers the check of the backup but not that of
            // the source itself.
            const WritingBackupOf backup(path);
            checkReplaceable(backupName(sourceBackupPath(path), options));
        }
        checkUnchanged(path, stamp);
        checkReplaceable(path);
    }
}

namespace {

// What every source of one run shares: the pass, the settings, the progress and the count of changed lines.
struct SourceRun {
    // What the references name must outlive the run; SwapSources binds them to its own locals and
    // parameters.
    TextLinePass& pass;
    DeferredDirectorySync& durable;
    ReplaceOnlyUnchanged& unchanged;
    SwapProgress& progress;
    const SwapOptions& options;
    const std::vector<std::string>& formFiles;
    std::int64_t& changedLines;
    // False in a dry run, which still counts, reports and names backups but saves nothing.
    bool write;
    bool keepTexts;
    // True only with an observer set, which is why swapSource sends a diff without testing the
    // pointer.
    bool makeDiff;
};

void backUpSource(const SourceRun& run, const std::string& path, const FileStamp& stamp, UnitFileResult& result)
{
    run.progress.ShowStatus("Backing Up..");
    // Set before the return below, so that a dry run also reports the name its backup would have.
    result.backupPath = backupName(sourceBackupPath(path), run.options);
    if (!run.write)
        return;
    const WritingBackupOf backup(path);
    backUpFile(result.backupPath, path, stamp);
    backupWritten(result.backupPath, run.options);
    if (run.options.observer)
        run.options.observer->fileWritten(result.backupPath);
    // Flushed now and not at the end of the run, because swapSource saves over the source as soon
    // as this returns and the backup has to come first.
    run.durable.flush();
}

UnitFileResult swapSource(const SourceRun& run, const std::string& path)
{
    const SwapOptions& options = run.options;
    run.progress.ShowFile(path);
    run.progress.ShowStatus("Reading files..");
    LineBuffer lines;
    const FileStamp stamp = loadStamped(path, [&] { lines = loadUnitLines(path); });
    // From here on, a change another program makes to the file stops its replacement.
    run.unchanged.expect(path, stamp);
    UnitFileResult result;
    result.path = path;
    if (run.keepTexts)
        result.textBefore = lines.textAsRead();
    run.progress.ShowStatus("Parsing PAS..");
    result.changedLines = run.pass.run(lines, isUtf8Text(lines.textAsRead()));
    // A source in which no name was replaced keeps its uses clause as it is.
    if (options.uses && result.changedLines > 0 && isPascalUnit(path))
        addNeededUnits(sourceClassLibrary(path, run.formFiles), lines, *options.uses, result);
    addChanges(run.changedLines, result.changedLines);
    run.progress.ShowTotal(run.changedLines);
    // Says that there are changes to save; in a dry run it is true although nothing is saved.
    result.written = result.changedLines > 0;
    if (result.written && options.makeBackups)
        backUpSource(run, path, stamp, result);
    run.progress.ShowStatus(result.written ? "Saving Files.." : "Nothing to save..");
    if (result.written && run.write) {
        saveUnitFile(path, lines);
        if (options.observer)
            options.observer->fileWritten(path);
    }
    if (run.keepTexts)
        result.textAfter = result.written ? unitFileBytes(lines) : result.textBefore;
    if (options.observer)
        options.observer->sourceSwapped(result);
    // Swapping with an empty string gives the memory back, which clear need not do. It has to
    // follow sourceSwapped, where the observer gets the texts; without it the results would hold
    // the texts of every source until the run ends.
    std::string().swap(result.textBefore);
    std::string().swap(result.textAfter);
    if (run.makeDiff && result.written) {
        std::string part;
        // The diff goes out in pieces: the callback passes on what has gathered and empties the
        // buffer, and what is left after its last call is sent below.
        appendLineBufferDiff(path, lines, part, [&](std::string& out) {
            options.observer->fileDiff(out);
            out.clear();
        });
        if (!part.empty())
            options.observer->fileDiff(part);
    }
    return result;
}

} // namespace

std::vector<UnitFileResult> SwapSources(const std::vector<std::string>& paths, const std::vector<std::string>& formFiles,
                                        const Lines& srcNames, const Lines& dstNames, SwapProgress& progress,
                                        const SwapOptions& options, std::int64_t& changedLines)
{
    if (paths.empty())
        return {};  // nor are the pairs' tables made
    const SwapOptions runOptions = withRunState(options);
    if (runOptions.checkFirst)
        checkSources(paths, runOptions);
    TextLinePass pass(srcNames, dstNames, runOptions.match);
    DeferredDirectorySync durable;
    ReplaceOnlyUnchanged unchanged;
    const bool keepTexts = runOptions.observer && runOptions.observer->wantsTexts();
    const bool makeDiff = runOptions.observer && runOptions.observer->wantsDiff();
    // Filled by position, so the order here must follow the fields of SourceRun.
    const SourceRun run{pass,         durable,           unchanged, progress, runOptions, formFiles,
                        changedLines, !runOptions.dryRun, keepTexts, makeDiff};
    std::vector<UnitFileResult> results;
    for (const auto& path : paths) {
        // Asked to stop: no source starts, as no pair does.
        if (stopRequested(runOptions)) {
            // The sources done so far stay swapped, and their folders are flushed before the
            // exception leaves.
            durable.flush();
            throw SwapInterrupted();
        }
        results.push_back(swapSource(run, path));
    }
    durable.flush();
    return results;
}

std::int64_t SwapFormsAndSources(const std::vector<std::string>& formFiles, const std::vector<std::string>& sources,
                                 const Lines& srcNames, const Lines& dstNames, SwapProgress& progress,
                                 const SwapOptions& options)
{
    const SwapOptions runOptions = withRunState(options);
    // Which files are sources of their own is decided before any form's unit is replaced by a new file.
    const std::vector<std::string> apart = sourcesApartFromForms(sources, formFiles);
    // The sources are read and checked with the forms, before anything is written.
    if (runOptions.checkFirst) {
        // Numbered backups get different numbers, so only simple names can clash: Main.dfm and
        // Main.dpr would both want Main.dbk. The forms' backups are listed first, in the order of
        // the run.
        if (runOptions.makeBackups && runOptions.backupNaming == BackupNaming::Simple && !apart.empty()) {
            std::vector<PlannedBackup> backups = backupsOfPlan(planPairs(formFiles));
            for (const auto& source : apart)
                backups.push_back({source, sourceBackupPath(source)});
            checkBackupsDistinct(backups);
        }
        checkSources(apart, runOptions);
    }
    std::int64_t changedLines = SwapFiles(formFiles, srcNames, dstNames, progress, runOptions);
    // If a check was asked for, it was made above; a second one would read every source again.
    SwapOptions sourceOptions = runOptions;
    sourceOptions.checkFirst = false;
    SwapSources(apart, formFiles, srcNames, dstNames, progress, sourceOptions, changedLines);
    return changedLines;
}

} // namespace quillbox
