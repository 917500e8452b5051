/*
 * Settles which file on the disk each listed form and each file of its unit is. planPairs looks at
 * the files with findPair, on threads where workers are given, then goes through the results in
 * list order with one SwappedFiles. That keeps the path that first took each device and inode, so
 * a form met again gets sameAs and no paths, and a unit met again is marked shared. checkPlanned
 * holds a loaded file against the stamp noted for it.
 */
#include "swap/PairPlan.h"

#include "units/BackupNames.h"
#include "swap/OnThreads.h"
#include "units/UnitPath.h"

#include <exception>

namespace quillbox {

PairPaths pairPathsOf(const std::string& formPath)
{
    // A unit that differs from the derived name only in letter case is the one rewritten; a missing unit is
    // reported under the name it should have.
    PairPaths paths;
    paths.form = formPath;
    paths.formBackup = formBackupPath(formPath);
    auto found = findFormUnits(formPath);
    if (!found)
        found = FormUnits{&pascalUnit(), {missingUnitPath(formPath)}, {}};
    paths.unitKind = found->kind;
    for (std::size_t k = 0; k < found->paths.size(); ++k) {
        PairUnit unit;
        unit.kind = &found->fileKind(k);
        // The path is moved out of found, so the backup's name must be made from unit.path
        // afterwards.
        unit.path = std::move(found->paths[k]);
        unit.backup = unitBackupPath(unit.path, *unit.kind);
        paths.units.push_back(std::move(unit));
    }
    paths.missingResources = std::move(found->missingResources);
    return paths;
}

std::optional<FileIdentity> fileIdentity(const std::string& path)
{
    const auto stamp = fileStamp(path);
    if (!stamp)
        return std::nullopt;
    return FileIdentity{stamp->device, stamp->inode};
}

void SwappedFiles::takeUnits(PairPaths& paths, bool planned)
{
    // Each unit is checked before it is added, so a file named twice in one pair is taken at its
    // first place and shared at its second. A missing file has no stamp and is neither shared nor
    // recorded.
    for (PairUnit& unit : paths.units) {
        const auto stamp = fileStamp(unit.path);
        unit.shared = unitSwapped(stamp);
        if (planned)
            unit.seen = stamp;
        if (stamp && !unit.shared)
            addUnit(*stamp, unit.path);
    }
}

// stamps needs an entry for every unit, an empty one for a missing file: it is indexed without a
// check.
void SwappedFiles::takeUnits(PairPaths& paths, const std::vector<std::optional<FileStamp>>& stamps)
{
    for (std::size_t k = 0; k < paths.units.size(); ++k) {
        PairUnit& unit = paths.units[k];
        const std::optional<FileStamp>& stamp = stamps[k];
        unit.shared = unitSwapped(stamp);
        unit.seen = stamp;
        if (stamp && !unit.shared)
            addUnit(*stamp, unit.path);
    }
}

std::optional<std::string> SwappedFiles::formSwappedAs(const std::optional<FileStamp>& stamp) const
{
    if (!stamp)
        return std::nullopt;
    for (const auto* files : {&forms_, &units_}) {
        if (const auto found = files->find(key(*stamp)); found != files->end())
            return found->second;
    }
    return std::nullopt;
}

bool SwappedFiles::unitSwapped(const std::optional<FileStamp>& stamp) const
{
    return stamp && (units_.count(key(*stamp)) || forms_.count(key(*stamp)));
}

void SwappedFiles::addNewForm(const FileStamp& stamp, const std::string& path)
{
    // A reused number may stand in either map. It is erased from the other one and overwritten
    // here, since emplace would keep the replaced file's path.
    units_.erase(key(stamp));
    forms_.insert_or_assign(key(stamp), path);
}

void SwappedFiles::addNewUnit(const FileStamp& stamp, const std::string& path)
{
    forms_.erase(key(stamp));
    units_.insert_or_assign(key(stamp), path);
}

namespace {

// What one listed form's pair finds on the disk, looked at apart from the others.
struct PairFound {
    // Tells a failed look at the form itself, which ends the planning, from a failure over its
    // unit, which is ignored when the form proves to be a repeat.
    bool formLooked = false;
    std::optional<FileStamp> form;
    PairPaths paths;
    std::vector<std::optional<FileStamp>> units;
    std::exception_ptr failure;
};

PairFound findPair(const std::string& formPath)
{
    PairFound found;
    try {
        found.form = fileStamp(formPath);
        found.formLooked = true;
        found.paths = pairPathsOf(formPath);
        for (const PairUnit& unit : found.paths.units)
            found.units.push_back(fileStamp(unit.path));
    } catch (...) {
        // Kept for planPairs to raise in list order: if the second and fifth forms fail, the
        // second's failure comes out, whichever thread was faster.
        found.failure = std::current_exception();
    }
    return found;
}

} // namespace

std::vector<PlannedPair> planPairs(const std::vector<std::string>& formFiles, Workers* workers)
{
    // The files of every pair are looked at first, side by side: nothing is written meanwhile, so the order
    // matters only to which pair takes a file met under two names, decided below in list order.
    std::vector<PairFound> found(formFiles.size());
    // Each k fills only its own element of a vector sized beforehand, so no lock is needed.
    forEachOnThreads(workers, formFiles.size(), [&](std::size_t k) { found[k] = findPair(formFiles[k]); });
    std::vector<PlannedPair> plan;
    plan.reserve(formFiles.size());
    SwappedFiles seen;
    for (std::size_t k = 0; k < formFiles.size(); ++k) {
        PairFound& pairFound = found[k];
        PlannedPair pair;
        pair.formPath = formFiles[k];
        if (!pairFound.formLooked)
            std::rethrow_exception(pairFound.failure);
        pair.formSeen = pairFound.form;
        pair.sameAs = seen.formSwappedAs(pair.formSeen);
        if (!pair.sameAs) {
            if (pairFound.failure)
                std::rethrow_exception(pairFound.failure);
            pair.paths = std::move(pairFound.paths);
            // The form is recorded before its units, so a unit that is the same file as its own
            // form comes out shared.
            if (pair.formSeen)
                seen.addForm(*pair.formSeen, pair.formPath);
            seen.takeUnits(pair.paths, pairFound.units);
        }
        plan.push_back(std::move(pair));
    }
    return plan;
}

void checkPlanned(const std::string& path, const std::optional<FileStamp>& planned, const FileStamp& loaded)
{
    // An empty planned stamp means no file was there at planning; one that has appeared since
    // fails too, as it was never compared with the other pairs' files.
    if (!planned || !planned->sameFile(loaded))
        fail(msg::fileChangedDuringSwap, path);
}

} // namespace quillbox
