#include "FormFolders.h"

#include "swap/SwapSources.h"

#include "CliMessages.h"

#include "base/AnsiCase.h"
#include "base/Error.h"
#include "files/PathText.h"

#include <algorithm>
#include <filesystem>

namespace quillbox::cli {
namespace fs = std::filesystem;

bool isFormFileName(const std::string& name)
{
    if (name.size() < 4 || name[name.size() - 4] != '.')
        return false;
    const std::string extension = ansiLower(std::string_view(name).substr(name.size() - 3));
    return extension == "dfm" || extension == "fmx" || extension == "xfm";
}

namespace {

// Folder by folder, each one's entries in the order of their names (bytes compared), so that the order is the
// same on every system whatever order the directory gives.
void collectBelow(const fs::path& folder, std::vector<std::string>& found,
                  bool (*wanted)(const std::string& name) = isFormFileName)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(*it);
    if (ec)
        fail(msg::cannotOpenFile, pathText(folder));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) {
                  return pathText(a.path().filename()) < pathText(b.path().filename());
              });
    for (const auto& entry : entries) {
        std::error_code kind;
        // A link to a folder is not entered; a form reached through a link to a file is taken.
        if (entry.is_directory(kind) && !entry.is_symlink(kind))
            collectBelow(entry.path(), found, wanted);
        else if (entry.is_regular_file(kind) && wanted(pathText(entry.path().filename())))
            found.push_back(pathText(entry.path()));
    }
}

std::string checkedFormArgument(const std::string& argument)
{
    std::string problem = unreadableBecause(argument);
    if (problem.empty() && !isFormFileName(pathText(fileSystemPath(argument).filename()))) {
        const std::string extension = ansiLower(pathText(fileSystemPath(argument).extension()));
        problem = extension == ".pas" ? "a unit, not a form file: give its form (.dfm, .fmx or .xfm)"
                                      : "not a form file: a form file's name ends in .dfm, .fmx or .xfm";
    }
    if (!problem.empty())
        throw Error(Error(problem), argument);
    return argument;
}

} // namespace

std::vector<std::string> collectFormFiles(const std::vector<std::string>& arguments)
{
    std::vector<std::string> found;
    for (const auto& argument : arguments) {
        std::error_code ec;
        if (fs::is_directory(fileSystemPath(argument), ec))
            collectBelow(fileSystemPath(argument), found);
        else
            found.push_back(checkedFormArgument(argument));
    }
    return found;
}

std::vector<std::string> collectSourceFiles(const std::vector<std::string>& arguments)
{
    std::vector<std::string> found;
    for (const auto& argument : arguments) {
        std::error_code ec;
        if (fs::is_directory(fileSystemPath(argument), ec))
            collectBelow(fileSystemPath(argument), found, [](const std::string& name) { return isPascalSourceName(name); });
    }
    return found;
}

} // namespace quillbox::cli
