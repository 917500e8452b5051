#include "units/BackupNames.h"

#include "units/UnitPath.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>

namespace quillbox {

namespace {

struct FormBackup {
    std::string_view extension;
    std::string_view backupExtension;
};

constexpr FormBackup formBackups[] = {{"dfm", "dbk"}, {"fmx", "fbk"}, {"xfm", "xbk"}};

bool isAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

// path less its last extension.size() bytes, then backupExtension with the letter case of extension's letters.
std::string withBackupExtension(std::string_view path, std::string_view extension, std::string_view backupExtension)
{
    std::string backup(path.substr(0, path.size() - extension.size()));
    for (std::size_t k = 0; k < backupExtension.size(); ++k) {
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

std::string numberedBackupPath(const std::string& backupPath)
{
    namespace fs = std::filesystem;
    const fs::path backup(backupPath);
    const std::string name = backup.filename().string();
    const fs::path directory = backup.parent_path();
    std::uint64_t largest = 0;
    std::error_code ec;
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // name.~N~, N decimal digits without a sign
        if (entry.size() < name.size() + 4 || entry.compare(0, name.size(), name) != 0
            || entry.compare(name.size(), 2, ".~") != 0 || entry.back() != '~')
            continue;
        const char* const first = entry.data() + name.size() + 2;
        const char* const last = entry.data() + entry.size() - 1;
        std::uint64_t number = 0;
        const auto [stop, error] = std::from_chars(first, last, number);
        if (error == std::errc() && stop == last && number > largest)
            largest = number;
    }
    return backupPath + ".~" + std::to_string(largest + 1) + "~";
}

} // namespace quillbox
