/*
 * Works out the paths under which old forms and units are kept, either with a backup extension in
 * place of their own or with a number added as in MAIN.DBK.~3~. Numbers come from the names
 * already in the folder: numberedBackupPath lists it at every call, while BackupNumbers lists it
 * once and then remembers the largest number of each backup name. BackupNumbers::next only
 * proposes a path; the number counts as used once the caller reports it through written, so two
 * calls of next with no report between them give the same path. A mutex guards the remembered
 * numbers.
 */
#include "units/BackupNames.h"

#include "units/UnitPath.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quillbox {

namespace {

struct FormBackup {
    std::string_view extension;
    std::string_view backupExtension;
};

// Kept in lower case; the letter case of the result is taken from the path at hand.
constexpr FormBackup formBackups[] = {{"dfm", "dbk"}, {"fmx", "fbk"}, {"xfm", "xbk"}, {"lfm", "lbk"}};

bool isAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

// path less its last extension.size() bytes, then backupExtension with the letter case of extension's letters.
std::string withBackupExtension(std::string_view path, std::string_view extension, std::string_view backupExtension)
{
    // The path must end in extension, or the subtraction would cut at the wrong place.
    std::string backup(path.substr(0, path.size() - extension.size()));
    for (std::size_t k = 0; k < backupExtension.size(); ++k) {
        // Case is copied letter by letter: DFM with dbk gives DBK, Dfm gives Dbk. Letters beyond
        // the length of extension follow its last one.
        const char caseOf = extension.empty() ? 'a' : extension[std::min(k, extension.size() - 1)];
        const char letter = backupExtension[k];
        backup += isAsciiUpper(caseOf) && letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A')
                                                                           : letter;
    }
    return backup;
}

} // namespace

std::string formBackupPath(std::string_view formPath)
{
    for (const auto& [extension, backupExtension] : formBackups) {
        // The extension is cut from the path and not taken from the table, which would lose its
        // letter case.
        if (hasExtension(formPath, extension))
            return withBackupExtension(formPath, formPath.substr(formPath.size() - extension.size()), backupExtension);
    }
    return siblingPath(formPath, "dbk");
}

std::string unitBackupPath(std::string_view unitPath, const UnitFileKind& file)
{
    for (const std::string_view extension : file.extensions) {
        if (hasExtension(unitPath, extension))
            return withBackupExtension(unitPath, unitPath.substr(unitPath.size() - extension.size()),
                                       file.backupExtension);
    }
    return siblingPath(unitPath, file.backupExtension);
}

namespace {

// backupName is a view into the entry that was parsed, so it must not outlive that string.
struct NumberedName {
    std::string_view backupName;
    std::uint64_t number = 0;
};

// A name of the shape BACKUP.~N~, N decimal digits without a sign that fit a count; the last ".~" starts the
// number, so that the backups of a numbered backup (A.~1~.~2~) are told apart.
std::optional<NumberedName> numberedName(std::string_view entry)
{
    if (entry.size() < 4 || entry.back() != '~')
        return std::nullopt;
    const auto mark = entry.rfind(".~", entry.size() - 2);
    // Refuses a name with nothing before the mark, and one with no digits, as A.~~.
    if (mark == std::string_view::npos || mark == 0 || mark + 2 >= entry.size() - 1)
        return std::nullopt;
    const char* const first = entry.data() + mark + 2;
    const char* const last = entry.data() + entry.size() - 1;
    std::uint64_t number = 0;
    // In MAIN.DBK.~12~ the mark is at 8 and the digits at 10 and 11. A number too large for 64
    // bits gives an error, and any other character stops the parse before last; both refuse the
    // name.
    const auto [stop, error] = std::from_chars(first, last, number);
    if (error != std::errc() || stop != last)
        return std::nullopt;
    return NumberedName{entry.substr(0, mark), number};
}

struct BackupPlace {
    std::filesystem::path folder;
    std::string name;
};

BackupPlace placeOfBackup(const std::string& backupPath)
{
    const std::filesystem::path backup(backupPath);
    const std::filesystem::path folder = backup.parent_path();
    // A bare file name has an empty parent path, which cannot be listed, so the current folder
    // stands in for it.
    return {folder.empty() ? std::filesystem::path(".") : folder, backup.filename().string()};
}

// Calls found with each numbered name in folder; a folder that cannot be listed has none.
template <typename Found>
void forEachNumberedName(const std::filesystem::path& folder, Found&& found)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code forms do not throw; an error midway ends the loop with the names found so
    // far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (const auto numbered = numberedName(entry))
            found(*numbered);
    }
}

std::string withNumber(const std::string& backupPath, std::uint64_t number)
{
    return backupPath + ".~" + std::to_string(number) + "~";
}

} // namespace

std::string numberedBackupPath(const std::string& backupPath)
{
    const BackupPlace place = placeOfBackup(backupPath);
    std::uint64_t largest = 0;
    forEachNumberedName(place.folder, [&](const NumberedName& numbered) {
        if (numbered.backupName == place.name)
            largest = std::max(largest, numbered.number);
    });
    // One past the largest, not the first gap: with numbers 1 and 3 present the result is 4, and
    // with none it is 1.
    return withNumber(backupPath, largest + 1);
}

std::string BackupNumbers::next(const std::string& backupPath)
{
    const BackupPlace place = placeOfBackup(backupPath);
    // Held during the listing too, so that two threads do not both list a new folder.
    const std::lock_guard lock(mutex_);
    auto folder = folders_.find(place.folder.string());
    if (folder == folders_.end()) {
        folder = folders_.emplace(place.folder.string(), std::map<std::string, std::uint64_t>()).first;
        forEachNumberedName(place.folder, [&](const NumberedName& numbered) {
            // Every backup name in the folder is recorded, not just the one asked for, so later
            // calls for its neighbours need no listing.
            std::uint64_t& largest = folder->second[std::string(numbered.backupName)];
            largest = std::max(largest, numbered.number);
        });
    }
    const auto found = folder->second.find(place.name);
    return withNumber(backupPath, found == folder->second.end() ? 1 : found->second + 1);
}

void BackupNumbers::written(const std::string& numberedPath)
{
    const BackupPlace place = placeOfBackup(numberedPath);
    const auto numbered = numberedName(place.name);
    const std::lock_guard lock(mutex_);
    const auto folder = folders_.find(place.folder.string());
    // A folder not listed yet needs no note: its first listing will find the file on the disk.
    if (!numbered || folder == folders_.end())
        return;
    std::uint64_t& largest = folder->second[std::string(numbered->backupName)];
    // Reports may come out of order; a smaller number must not lower the count.
    largest = std::max(largest, numbered->number);
}

std::size_t BackupNumbers::foldersListed() const
{
    // Folders without any numbered name count as well, since their entry is made before the
    // listing.
    const std::lock_guard lock(mutex_);
    return folders_.size();
}

} // namespace quillbox
