#include "units/UnitPath.h"

#include "units/UnitKinds.h"

#include "files/FileIo.h"
#include "files/PathText.h"
#include "base/SameName.h"

#include <algorithm>
#include <filesystem>

namespace quillbox {
namespace fs = std::filesystem;

std::string siblingPath(std::string_view formPath, std::string_view extension)
{
    std::string path(formPath.substr(0, formPath.size() >= 3 ? formPath.size() - 3 : 0));
    path += extension;
    return path;
}

std::optional<std::string> findUnitFile(std::string_view formPath)
{
    auto units = findFormUnits(formPath);
    if (!units)
        return std::nullopt;
    return std::move(units->paths.front());
}

std::optional<std::string> findSibling(std::string_view formPath, std::string_view extension)
{
    return findFileAnyCase(siblingPath(formPath, extension));
}

std::optional<std::string> findFileAnyCase(const std::string& unitPath)
{
#ifndef _WIN32
    if (fileExists(unitPath))
        return unitPath;
#endif
    // Where the file system ignores letter case the derived name opens a file of any case: its own name is
    // looked up, so that a file replaced under its name keeps the letter case it has on the disk.

    const fs::path wanted = fileSystemPath(unitPath);
    const std::string wantedName = pathText(wanted.filename());
    if (wantedName.empty())
        return std::nullopt;
    const fs::path directory = wanted.parent_path();
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, ec);
    if (ec)
        return fileExists(unitPath) ? std::optional<std::string>(unitPath) : std::nullopt;

    // Only a-z fold (isSameName): file names on disk may be UTF-8, whose bytes the ANSI folding would confuse.
    // Of several names that differ only in case, the smallest is taken so that the choice never depends on
    // the order of the directory.
    std::optional<std::string> found;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = pathText(it->path().filename());
        if (!isSameName(name, wantedName) || (found && name >= *found))
            continue;
        if (fileExists(pathText(directory / fileSystemPath(name))))
            found = name;
    }
    if (!found)
        return fileExists(unitPath) ? std::optional<std::string>(unitPath) : std::nullopt;
    // The directory part is kept as the caller wrote it; only the file name comes from the disk.
    return unitPath.substr(0, unitPath.size() - wantedName.size()) + *found;
}

} // namespace quillbox
