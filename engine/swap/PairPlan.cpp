#include "swap/PairPlan.h"

#include "units/UnitPath.h"

namespace quillbox {

PairPaths pairPathsOf(const std::string& formPath)
{
    // A unit that differs from the derived name only in letter case is the one rewritten; a missing unit is
    // reported under the name it should have.
    return {formPath, findUnitFile(formPath).value_or(siblingPath(formPath, "pas")), siblingPath(formPath, "dbk"),
            siblingPath(formPath, "pbk")};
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
            pair.unitSeen = fileStamp(pair.paths.unit);
            pair.unitShared = seen.unitSwapped(pair.unitSeen);
            if (pair.unitSeen && !pair.unitShared)
                seen.addUnit(*pair.unitSeen, pair.paths.unit);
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
