#include "swap/PairPlan.h"

#include "units/BackupNames.h"
#include "units/UnitPath.h"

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
        unit.path = std::move(found->paths[k]);
        unit.backup = unitBackupPath(unit.path, *unit.kind);
        paths.units.push_back(std::move(unit));
    }
    paths.missingResources = std::move(found->missingResources);
    return paths;
}

void SwappedFiles::takeUnits(PairPaths& paths, bool planned)
{
    for (PairUnit& unit : paths.units) {
        const auto stamp = fileStamp(unit.path);
        unit.shared = unitSwapped(stamp);
        if (planned)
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
    units_.erase(key(stamp));
    forms_.insert_or_assign(key(stamp), path);
}

void SwappedFiles::addNewUnit(const FileStamp& stamp, const std::string& path)
{
    forms_.erase(key(stamp));
    units_.insert_or_assign(key(stamp), path);
}

std::vector<PlannedPair> planPairs(const std::vector<std::string>& formFiles)
{
    std::vector<PlannedPair> plan;
    plan.reserve(formFiles.size());
    SwappedFiles seen;
    for (const auto& formPath : formFiles) {
        PlannedPair pair;
        pair.formPath = formPath;
        pair.formSeen = fileStamp(formPath);
        pair.sameAs = seen.formSwappedAs(pair.formSeen);
        if (!pair.sameAs) {
            pair.paths = pairPathsOf(formPath);
            if (pair.formSeen)
                seen.addForm(*pair.formSeen, formPath);
            seen.takeUnits(pair.paths, true);
        }
        plan.push_back(std::move(pair));
    }
    return plan;
}

void checkPlanned(const std::string& path, const std::optional<FileStamp>& planned, const FileStamp& loaded)
{
    if (!planned || !planned->sameFile(loaded))
        fail(msg::fileChangedDuringSwap, path);
}

} // namespace quillbox
