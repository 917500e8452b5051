#include "swap/BackupClashes.h"

#include "base/Error.h"
#include "base/Messages.h"
#include "files/FileIo.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <variant>

namespace quillbox {

std::vector<PlannedBackup> backupsOfPlan(const std::vector<PlannedPair>& plan)
{
    std::vector<PlannedBackup> backups;
    for (const PlannedPair& pair : plan) {
        if (pair.sameAs)
            continue;
        backups.push_back({pair.paths.form, pair.paths.formBackup});
        for (const PairUnit& unit : pair.paths.units) {
            if (!unit.shared)
                backups.push_back({unit.path, unit.backup});
        }
    }
    return backups;
}

namespace {

// Where the file system takes MAIN.DBK and Main.dbk for one name. Only a-z fold: names on the disk may be
// UTF-8, whose bytes an 8-bit folding would confuse.
std::string nameAsTheFileSystemTakesIt(std::string name)
{
#if defined(_WIN32) || defined(__APPLE__)
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
#endif
    return name;
}

// The folder by its identity where it exists (a link to it, ./ and ../ are the same folder), by its spelling
// where it does not; with the name in it.
using Place = std::pair<std::variant<FileIdentity, std::string>, std::string>;

Place placeOf(const std::string& backup)
{
    const std::filesystem::path path(backup);
    std::string folder = path.parent_path().string();
    if (folder.empty())
        folder = ".";
    std::variant<FileIdentity, std::string> where = folder;
    if (const auto identity = fileIdentity(folder))
        where = *identity;
    return {where, nameAsTheFileSystemTakesIt(path.filename().string())};
}

// The names go in one after another, so that a "%s" in a name stays as it is.
[[noreturn]] void failClash(const PlannedBackup& first, const PlannedBackup& second)
{
    std::string text(msg::backupsClash);
    std::size_t from = 0;
    for (const std::string* name : {&first.file, &second.file, &second.backup}) {
        const std::size_t at = text.find("%s", from);
        text.replace(at, 2, *name);
        from = at + name->size();
    }
    throw Error(text, first.file, {});
}

} // namespace

void checkBackupsDistinct(const std::vector<PlannedBackup>& backups)
{
    std::map<Place, std::size_t> byPlace;
    std::map<FileIdentity, std::size_t> byIdentity;
    for (std::size_t k = 0; k < backups.size(); ++k) {
        const PlannedBackup& backup = backups[k];
        const auto [place, placeNew] = byPlace.emplace(placeOf(backup.backup), k);
        if (!placeNew)
            failClash(backups[place->second], backup);
        if (const auto identity = fileIdentity(backup.backup)) {
            const auto [same, identityNew] = byIdentity.emplace(*identity, k);
            if (!identityNew)
                failClash(backups[same->second], backup);
        }
    }
}

} // namespace quillbox
