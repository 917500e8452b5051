#include "swap/RunCheck.h"

#include "swap/BackupClashes.h"
#include "swap/OnThreads.h"
#include "swap/FormFileIo.h"
#include "swap/ResourceSwap.h"
#include "swap/SwapPair.h"
#include "units/UnitFile.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace quillbox {

std::string backupName(const std::string& simple, const SwapOptions& options)
{
    if (options.backupNaming != BackupNaming::Numbered)
        return simple;
    return options.backupNumbers ? options.backupNumbers->next(simple) : numberedBackupPath(simple);
}

void backupWritten(const std::string& name, const SwapOptions& options)
{
    if (options.backupNaming == BackupNaming::Numbered && options.backupNumbers)
        options.backupNumbers->written(name);
}

void checkPairWritable(const PairPaths& paths, const LoadedStamps& stamps, const PairWrites& writes,
                       const SwapOptions& options, FolderChecks& folderChecks)
{
    const auto written = [&](std::size_t k) { return stamps.units[k] && writes.units[k]; };
    FolderChecks* const folders = &folderChecks;
    if (options.makeBackups) {
        if (writes.form) {
            const WritingBackupOf formBackup(paths.form);
            checkReplaceable(backupName(paths.formBackup, options), folders);
        }
        for (std::size_t k = 0; k < paths.units.size(); ++k) {
            if (written(k)) {
                const WritingBackupOf unitBackup(paths.units[k].path);
                checkReplaceable(backupName(paths.units[k].backup, options), folders);
            }
        }
    }
    // Each file is compared with its name again: another program's save that put a new file over the name while
    // it was read (or since) leaves the open file's stamp as it was, and only the name shows it. Found here, the
    // pair is refused before anything of it is written, not after its form was replaced.
    // A form is loaded read only; one that will be written must be a file we may update, as the form files of a
    // swap always were.
    if (writes.form) {
        checkUnchanged(paths.form, stamps.form);
        checkUpdatable(paths.form, folders);
    }
    for (std::size_t k = 0; k < paths.units.size(); ++k) {
        if (written(k)) {
            checkUnchanged(paths.units[k].path, *stamps.units[k]);
            checkReplaceable(paths.units[k].path, folders);
        }
    }
}

void KeptLoads::offer(std::size_t k, LoadedPair&& loaded)
{
    std::uint64_t size = loaded.form.bytesRead().size();
    for (const LineBuffer& unit : loaded.unitLines)
        size += unit.textAsRead().size();
    if (bytes_.fetch_add(size) + size > mostBytes_)
        return;  // its room stays counted, so no later pair is kept either: the run reaches the kept ones first
    // The room a buffer reserved while it was filled (up to a byte of line offsets for each byte of text) is
    // given back: kept, it would double what the pair holds.
    loaded.form.lines.shrinkToFit();
    for (LineBuffer& unit : loaded.unitLines)
        unit.shrinkToFit();
    pairs_[k] = std::make_unique<LoadedPair>(std::move(loaded));
}

std::optional<LoadedPair> KeptLoads::take(std::size_t k)
{
    const std::unique_ptr<LoadedPair> kept = std::move(pairs_[k]);
    if (!kept)
        return std::nullopt;
    return std::move(*kept);
}

namespace {

// For each pair, whether its source was seen in a text read by the check.
class SourcesSeen {
public:
    SourcesSeen(const PairTables& tables, std::size_t count) : tables_(tables), seen_(count, 0), unseen_(count) {}

    void look(std::string_view text)
    {
        if (unseen_ == 0)
            return;
        tables_.forEachKeyIn(text, [&](std::uint32_t k) {
            if (k < seen_.size() && !seen_[k]) {
                seen_[k] = 1;
                --unseen_;
            }
        });
    }
    void lookAtPair(const FormFile& form, const std::vector<LineBuffer>& units)
    {
        if (form.text) {
            look(form.bytesRead());
        } else {
            for (std::size_t line = 0; line < form.lines.size() && unseen_ > 0; ++line)
                look(form.lines[line]);
        }
        for (const LineBuffer& unit : units)
            look(unit.textAsRead());
    }
    // Whether every source has been seen: the texts of the pairs after need not be looked at.
    bool allSeen() const { return unseen_ == 0; }
    void addTo(std::vector<bool>& found) const
    {
        for (std::size_t k = 0; k < seen_.size(); ++k)
            found[k] = found[k] || seen_[k];
    }

private:
    const PairTables& tables_;
    std::vector<unsigned char> seen_;
    std::size_t unseen_;
};

// What checking one pair needs to find: the form converts, the unit reads as text, the rules apply, and
// everything the pair will write could be written. Every file of the pair is checked as one that will be
// written; only where that refuses one are the pairs applied in memory to see which files really change, so
// that a file in which nothing changes (a read-only one) is not refused, and the pairs are not applied twice
// to every file of a run that can write them all.
void checkPair(const PlannedPair& pair, std::size_t k, const SwapOptions& options, bool planned, TextLinePass& pass,
               FolderChecks& folders, SourcesSeen* seen, KeptLoads* kept)
{
    const PairPaths& paths = pair.paths;
    const bool rules = !options.propertyRules.empty();
    const bool keep = kept && !rules && kept->hasRoom();
    const bool look = seen && !seen->allSeen();
    LoadedPair loaded;
    LoadedStamps& stamps = loaded.stamps;
    if (keep || look || rules) {
        std::vector<LineBuffer>& units = loaded.unitLines;
        FormFile& form = loaded.form;
        loadPairFiles(pair, planned, form, units, stamps, [&](const PairUnit& unit) {
            if (!isLazarusResource(*unit.kind))
                return loadUnitLines(unit.path, *paths.unitKind);
            std::string bytes = readFile(unit.path);
            checkLazarusResources(bytes, unit.path, options.propertyRules);
            // Held as the run loads it, its lines by the unit's text rules.
            return unitLineBufferFromBytes(std::move(bytes), unit.path, *paths.unitKind);
        });
        if (look)
            seen->lookAtPair(form, units);
        if (rules) {
            // A rename onto a name an object stores already is found before anything is written.
            std::vector<std::size_t> counts;
            applyRulesToForm(form, options.propertyRules, paths.form, counts);
        }
    } else {
        // A pair the run reads again is only read here as the run will read it, each file refused where loading it
        // refuses it: its text is not made, nor its lines found.
        readPairFiles(
            pair, planned, stamps, [&] { checkFormFileLoads(paths.form); },
            [&](std::size_t, const PairUnit& unit) {
                if (!isLazarusResource(*unit.kind)) {
                    checkUnitFileLoads(unit.path, *paths.unitKind);
                    return;
                }
                const std::string bytes = readFile(unit.path);
                checkLazarusResources(bytes, unit.path, options.propertyRules);
                checkUnitTextLoads(bytes, unit.path, *paths.unitKind);
            });
    }
    const PairWrites everything{true, std::vector<bool>(paths.units.size(), true)};
    try {
        checkPairWritable(paths, stamps, everything, options, folders);
    } catch (const Error&) {
        const PairOutcome outcome = swapPairInMemory(pair, planned, options, pass);
        checkPairWritable(paths, outcome.loaded, outcome.writes, options, folders);
    }
    if (keep)
        kept->offer(k, std::move(loaded));
}

} // namespace

std::vector<bool> checkWholeRun(const std::vector<PlannedPair>& plan, const SwapOptions& options, bool planned,
                                const std::shared_ptr<const PairTables>& tables, const Lines& srcNames,
                                const Lines& dstNames, bool findSources, KeptLoads* kept)
{
    if (options.makeBackups && options.backupNaming == BackupNaming::Simple)
        checkBackupsDistinct(backupsOfPlan(plan));
    std::vector<std::exception_ptr> failures(plan.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstFailed{plan.size()};
    std::atomic<bool> interrupted{false};
    const std::size_t pairCount = std::min(srcNames.size(), dstNames.size());
    std::vector<bool> found(findSources ? pairCount : 0, false);
    std::mutex foundMutex;
    // Each folder is asked once in the check; the run asks again for each pair it writes.
    FolderChecks folders;
    // A thread beside the caller's that cannot set itself up leaves its share to the others; the caller's failure
    // is raised only where pairs were left unchecked (no thread could set itself up).
    const std::thread::id caller = std::this_thread::get_id();
    std::exception_ptr callerSetUp;
    onThreads(std::max(1u, options.jobs), [&] {
        std::optional<TextLinePass> pass;
        std::optional<SourcesSeen> seen;
        try {
            if (!setUpShare(caller, [&] {
                    pass.emplace(tables, srcNames, dstNames, options.match);
                    if (findSources)
                        seen.emplace(*tables, pairCount);
                }))
                return;
        } catch (...) {
            callerSetUp = std::current_exception();
            return;
        }
        for (std::size_t k; (k = next.fetch_add(1)) < plan.size() && k < firstFailed.load();) {
            if (plan[k].sameAs)
                continue;
            if (stopRequested(options)) {
                interrupted = true;
                break;
            }
            try {
                // A failure names its pair's form unless it names its file itself.
                concerning(plan[k].formPath, [&] {
                    withOutOfMemoryReported([&] { checkPair(plan[k], k, options, planned, *pass, folders, seen ? &*seen : nullptr, kept); });
                });
            } catch (...) {
                failures[k] = std::current_exception();
                for (std::size_t seenFirst = firstFailed.load();
                     k < seenFirst && !firstFailed.compare_exchange_weak(seenFirst, k);) {
                }
            }
        }
        if (seen) {
            const std::lock_guard lock(foundMutex);
            seen->addTo(found);
        }
    }, options.workers.get());
    if (firstFailed < plan.size())
        std::rethrow_exception(failures[firstFailed]);
    if (interrupted)
        throw SwapInterrupted();
    if (callerSetUp && next.load() < plan.size())
        std::rethrow_exception(callerSetUp);
    return found;
}

} // namespace quillbox
