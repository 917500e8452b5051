#include "swap/SwapSources.h"

#include "base/AnsiCase.h"
#include "base/UnifiedDiff.h"
#include "files/FileIo.h"
#include "replace/Utf8LinePass.h"
#include "swap/PairPlan.h"
#include "swap/RunCheck.h"
#include "swap/SwapPair.h"
#include "units/UnitFile.h"

#include <limits>

namespace quillbox {

namespace {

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
    const std::string_view extension = extensionOf(path);
    std::string backup(path.substr(0, path.size() - extension.size()));
    if (extension.size() >= 2) {
        backup.append(extension.substr(0, extension.size() - (extension.size() == 2 ? 1 : 2)));
        const bool upper = extension.back() >= 'A' && extension.back() <= 'Z';
        backup += upper ? "BK" : "bk";
    } else {
        backup.append(extension).append("bk");
    }
    return backup;
}

void checkSources(const std::vector<std::string>& paths, const SwapOptions& options)
{
    for (const auto& path : paths) {
        const FileStamp stamp = loadStamped(path, [&] { checkUnitFileLoads(path); });
        if (options.makeBackups) {
            const WritingBackupOf backup(path);
            checkReplaceable(backupName(sourceBackupPath(path), options.backupNaming));
        }
        checkUnchanged(path, stamp);
        checkReplaceable(path);
    }
}

namespace {

// What every source of one run shares: the pass, the settings, the progress and the count of changed lines.
struct SourceRun {
    TextLinePass& pass;
    DeferredDirectorySync& durable;
    ReplaceOnlyUnchanged& unchanged;
    SwapProgress& progress;
    const SwapOptions& options;
    int& changedLines;
    bool write;
    bool keepTexts;
    bool makeDiff;
};

void backUpSource(const SourceRun& run, const std::string& path, const FileStamp& stamp, UnitFileResult& result)
{
    run.progress.ShowStatus("Backing Up..");
    result.backupPath = backupName(sourceBackupPath(path), run.options.backupNaming);
    if (!run.write)
        return;
    const WritingBackupOf backup(path);
    replaceFileWithCopyOf(result.backupPath, path, stamp);
    if (run.options.observer)
        run.options.observer->fileWritten(result.backupPath);
    run.durable.flush();
}

UnitFileResult swapSource(const SourceRun& run, const std::string& path)
{
    const SwapOptions& options = run.options;
    run.progress.ShowFile(path);
    run.progress.ShowStatus("Reading files..");
    LineBuffer lines;
    const FileStamp stamp = loadStamped(path, [&] { lines = loadUnitLines(path); });
    run.unchanged.expect(path, stamp);
    UnitFileResult result;
    result.path = path;
    if (run.keepTexts)
        result.textBefore = lines.textAsRead();
    run.progress.ShowStatus("Parsing PAS..");
    result.changedLines = run.pass.run(lines, isUtf8Text(lines.textAsRead()));
    if (options.uses && result.changedLines > 0 && isPascalUnit(path))
        addNeededUnits(ClassLibrary::Vcl, lines, *options.uses, result);
    addChanges(run.changedLines, result.changedLines);
    run.progress.ShowTotal(run.changedLines);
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
    if (run.makeDiff && result.written) {
        std::string part;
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

std::vector<UnitFileResult> SwapSources(const std::vector<std::string>& paths, const Lines& srcNames,
                                        const Lines& dstNames, SwapProgress& progress, const SwapOptions& options,
                                        int& changedLines)
{
    if (options.checkFirst)
        checkSources(paths, options);
    TextLinePass pass(srcNames, dstNames, options.match);
    DeferredDirectorySync durable;
    ReplaceOnlyUnchanged unchanged;
    const bool keepTexts = options.observer && options.observer->wantsTexts();
    const bool makeDiff = options.observer && options.observer->wantsDiff();
    const SourceRun run{pass, durable, unchanged, progress, options, changedLines, !options.dryRun, keepTexts,
                        makeDiff};
    std::vector<UnitFileResult> results;
    for (const auto& path : paths) {
        // Asked to stop: no source starts, as no pair does.
        if (stopRequested(options))
            throw SwapInterrupted();
        results.push_back(swapSource(run, path));
    }
    durable.flush();
    return results;
}

} // namespace quillbox
