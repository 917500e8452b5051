#include "swap/RunCheck.h"

#include "swap/FormFileIo.h"
#include "swap/OnThreads.h"
#include "swap/SwapPair.h"
#include "units/UnitFile.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace quillbox {

void checkPairWritable(const PairPaths& paths, const FileStamp& formStamp, const std::optional<FileStamp>& unitStamp,
                       bool makeBackups)
{
    if (makeBackups) {
        const WritingBackupOf formBackup(paths.form);
        checkReplaceable(paths.formBackup);
        if (unitStamp) {
            const WritingBackupOf unitBackup(paths.unit);
            checkReplaceable(paths.unitBackup);
        }
    }
    checkUnchanged(paths.form, formStamp);
    checkReplaceable(paths.form);
    if (unitStamp) {
        checkUnchanged(paths.unit, *unitStamp);
        checkReplaceable(paths.unit);
    }
}

namespace {

// What checking one pair needs to find: the form converts, the unit reads as text, and everything the pair
// will write could be written.
void checkPair(const PlannedPair& pair, bool makeBackups, bool planned)
{
    const PairPaths& paths = pair.paths;
    const FileStamp formStamp = loadStamped(paths.form, [&] { checkFormFileLoads(paths.form); });
    if (planned)
        checkPlanned(paths.form, pair.formSeen, formStamp);
    std::optional<FileStamp> unitStamp;
    if (!pair.unitShared) {
        unitStamp = loadStamped(paths.unit, [&] { checkUnitFileLoads(paths.unit); });
        if (planned)
            checkPlanned(paths.unit, pair.unitSeen, *unitStamp);
    }
    checkPairWritable(paths, formStamp, unitStamp, makeBackups);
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
                           [&] { withOutOfMemoryReported([&] { checkPair(plan[k], options.makeBackups, planned); }); });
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
