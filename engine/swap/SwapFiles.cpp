#include "swap/SwapFiles.h"

#include "base/DecimalText.h"
#include "base/Error.h"
#include "files/SystemCalls.h"
#include "swap/PairPlan.h"
#include "swap/PairReports.h"
#include "swap/OnThreads.h"
#include "swap/PairsAtOnce.h"
#include "swap/RunCheck.h"
#include "swap/SwapPair.h"

#include <algorithm>
#include <memory>


namespace quillbox {

namespace {

// The most of the files' texts the check keeps for the run: enough for a project of a hundred forms or so to be
// read once, and little beside the run's own memory for any larger one, whose other pairs are read again.
constexpr std::uint64_t keptLoadBytes = std::uint64_t{12} << 20;

std::int64_t swapOneAfterAnother(const std::vector<std::string>& formFiles, const SwapOptions& options, TextLinePass& pass,
                        SwapProgress& progress)
{
    // Each file is flushed before it replaces the old one; the directories are flushed once per step
    // rather than once per file.
    DeferredDirectorySync durable;
    ReplaceOnlyUnchanged unchanged;
    SwappedFiles swapped;
    DirectReports reports(progress, options.observer);
    for (const auto& formPath : formFiles) {
        PlannedPair pair;
        pair.formPath = formPath;
        if (const auto first = swapped.formSwappedAs(fileStamp(formPath))) {
            progress.ShowSkipped(formPath, *first);
            continue;
        }
        if (stopRequested(options)) {
            durable.flush();
            throw SwapInterrupted();
        }
        pair.paths = pairPathsOf(formPath);
        // A unit shared with a form swapped before was swapped with it: it is neither backed up nor written
        // again.
        swapped.takeUnits(pair.paths, false);
        const auto [loaded, writes] = concerning(
            formPath, [&] { return swapPair(pair, false, options, pass, durable, unchanged, reports); });
        swapped.addForm(loaded.form, formPath);
        if (!options.dryRun) {
            // The files that replaced them are new files: they are known under their own identity from now on.
            if (const auto stamp = fileStamp(pair.paths.form); stamp && writes.form)
                swapped.addNewForm(*stamp, formPath);
            for (std::size_t k = 0; k < pair.paths.units.size(); ++k) {
                const std::string& unit = pair.paths.units[k].path;
                if (const auto stamp = fileStamp(unit); stamp && loaded.units[k] && writes.units[k])
                    swapped.addNewUnit(*stamp, unit);
            }
        }
    }
    durable.flush();
    return reports.changedLines();
}

std::int64_t swapAll(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
            SwapProgress& progress, const SwapOptions& given)
{
    const bool atOnce = (given.jobs > 1 || (given.flushPairsTogether && !given.dryRun)) && formFiles.size() > 1;
    // The check and the pairs at once run on one set of threads.
    SwapOptions options = given;
    if (!options.workers && options.jobs > 1 && formFiles.size() > 1 && (atOnce || options.checkFirst))
        options.workers = std::make_shared<Workers>(options.jobs - 1);
    std::vector<PlannedPair> plan;
    if (atOnce || options.checkFirst)
        plan = planPairs(formFiles, options.workers.get());
    auto tables = std::make_shared<const PairTables>(srcNames, dstNames, options.match);
    // The pairs swapped at once are those the check planned: it hands them over as it loaded them.
    std::optional<KeptLoads> kept;
    if (options.checkFirst && atOnce)
        kept.emplace(plan.size(), keptLoadBytes);
    if (options.checkFirst) {
        const bool findSources = options.observer && options.observer->wantsSourcesFound();
        const std::vector<bool> found =
            checkWholeRun(plan, options, atOnce, tables, srcNames, dstNames, findSources, kept ? &*kept : nullptr);
        if (findSources)
            options.observer->sourcesFound(found);
    }
    if (atOnce)
        return swapPairsAtOnce(plan, options, tables, srcNames, dstNames, progress, kept ? &*kept : nullptr);
    TextLinePass pass(std::move(tables), srcNames, dstNames, options.match);
    return swapOneAfterAnother(formFiles, options, pass, progress);
}

} // namespace

SwapOptions withRunState(const SwapOptions& options)
{
    SwapOptions run = options;
    if (run.backupNaming == BackupNaming::Numbered && !run.backupNumbers)
        run.backupNumbers = std::make_shared<BackupNumbers>();
    return run;
}

unsigned defaultSwapJobs()
{
    constexpr unsigned mostByDefault = 8;
    return std::clamp(files::systemCalls().processorsAvailable(), 1u, mostByDefault);
}

SwapOptions wholeRunOptions()
{
    SwapOptions options;
    options.checkFirst = true;
    options.jobs = defaultSwapJobs();
    options.flushPairsTogether = true;
    return options;
}

std::int64_t SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
                       bool makeBackups, SwapProgress& progress)
{
    SwapOptions options;
    options.makeBackups = makeBackups;
    return SwapFiles(formFiles, srcNames, dstNames, progress, options);
}

std::int64_t SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
                       SwapProgress& progress, const SwapOptions& options)
{
    const SwapOptions run = withRunState(options);
    return withOutOfMemoryReported([&] { return swapAll(formFiles, srcNames, dstNames, progress, run); });
}

std::size_t SwapFileResult::filesWritten() const
{
    std::size_t files = formWritten ? 1 : 0;
    for (const auto& unit : units)
        files += unit.written ? 1 : 0;
    return files;
}

std::size_t SwapFileResult::unitChangedLines() const
{
    std::size_t lines = 0;
    for (const auto& unit : units)
        lines += unit.changedLines;
    return lines;
}

std::string completionMessage(std::int64_t changedLines, std::int64_t fileCount)
{
    std::string text = "Swapped ";
    appendDecimal(text, changedLines);
    text += " times in ";
    appendDecimal(text, fileCount);
    text += " file(s).";
    return text;
}

} // namespace quillbox
