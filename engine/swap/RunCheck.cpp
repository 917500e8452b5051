#include "swap/RunCheck.h"

#include "swap/FormFileIo.h"
#include "swap/OnThreads.h"
#include "swap/ResourceSwap.h"
#include "swap/SwapPair.h"
#include "units/UnitFile.h"

#include <algorithm>
#include <atomic>
#include <exception>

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
                       const SwapOptions& options)
{
    const auto written = [&](std::size_t k) { return stamps.units[k] && writes.units[k]; };
    if (options.makeBackups) {
        if (writes.form) {
            const WritingBackupOf formBackup(paths.form);
            checkReplaceable(backupName(paths.formBackup, options));
        }
        for (std::size_t k = 0; k < paths.units.size(); ++k) {
            if (written(k)) {
                const WritingBackupOf unitBackup(paths.units[k].path);
                checkReplaceable(backupName(paths.units[k].backup, options));
            }
        }
    }
    if (writes.form) {
        checkUnchanged(paths.form, stamps.form);
        checkReplaceable(paths.form);
    }
    for (std::size_t k = 0; k < paths.units.size(); ++k) {
        if (written(k)) {
            checkUnchanged(paths.units[k].path, *stamps.units[k]);
            checkReplaceable(paths.units[k].path);
        }
    }
}

namespace {

// What checking one pair needs to find: the form converts, the unit reads as text, and everything the pair
// will write could be written.
// Which files will change is known only once the pairs are applied: every file of the pair is checked as one
// that will, as the pair itself checks them.
void checkPair(const PlannedPair& pair, const SwapOptions& options, bool planned)
{
    const PairPaths& paths = pair.paths;
    LoadedStamps stamps;
    stamps.form = loadStamped(paths.form, [&] {
        if (options.propertyRules.empty()) {
            checkFormFileLoads(paths.form);
            return;
        }
        // A rename onto a name an object stores already is found before anything is written.
        FormFile form = loadFormFile(paths.form);
        std::vector<std::size_t> counts;
        applyRulesToForm(form, options.propertyRules, paths.form, counts);
    });
    if (planned)
        checkPlanned(paths.form, pair.formSeen, stamps.form);
    for (const PairUnit& unit : paths.units) {
        std::optional<FileStamp> stamp;
        if (!unit.shared) {
            stamp = loadStamped(unit.path, [&] {
                if (isLazarusResource(*unit.kind))
                    checkLazarusResourcesLoad(unit.path, options.propertyRules);
                else
                    checkUnitFileLoads(unit.path, *paths.unitKind);
            });
            if (planned)
                checkPlanned(unit.path, unit.seen, *stamp);
        }
        stamps.units.push_back(stamp);
    }
    const PairWrites everything{true, std::vector<bool>(paths.units.size(), true)};
    checkPairWritable(paths, stamps, everything, options);
}

} // namespace

void checkWholeRun(const std::vector<PlannedPair>& plan, const SwapOptions& options, bool planned)
{
    std::vector<std::exception_ptr> failures(plan.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstFailed{plan.size()};
    std::atomic<bool> interrupted{false};
    onThreads(std::max(1u, options.jobs), [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < plan.size() && k < firstFailed.load();) {
            if (plan[k].sameAs)
                continue;
            if (stopRequested(options)) {
                interrupted = true;
                break;
            }
            try {
                // A failure names its pair's form unless it names its file itself.
                concerning(plan[k].formPath,
                           [&] { withOutOfMemoryReported([&] { checkPair(plan[k], options, planned); }); });
            } catch (...) {
                failures[k] = std::current_exception();
                for (std::size_t seen = firstFailed.load(); k < seen && !firstFailed.compare_exchange_weak(seen, k);) {
                }
            }
        }
    });
    if (firstFailed < plan.size())
        std::rethrow_exception(failures[firstFailed]);
    if (interrupted)
        throw SwapInterrupted();
}

} // namespace quillbox
