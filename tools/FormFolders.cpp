/*
 * Finds the files a run works on from the arguments of the command line. A folder is walked by
 * collectBelow, which takes the names its wanted function accepts: form files for
 * collectFormFiles, Pascal sources for collectSourceFiles. Another argument is checked as a form
 * file by the former and passed over by the latter. collectFormFiles may look at its arguments on
 * several threads, yet puts results and failures together in argument order, so the outcome does
 * not depend on timing.
 */
#include "FormFolders.h"

#include "swap/OnThreads.h"
#include "swap/SwapSources.h"

#include "CliMessages.h"

#include "base/AnsiCase.h"
#include "base/Error.h"
#include "files/PathText.h"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace quillbox::cli {
namespace fs = std::filesystem;

bool isFormFileName(const std::string& name)
{
    // Four characters are the dot and the extension, so the size check keeps the index in range.
    // For "Main.DFM" the dot is at 8 - 4 = 4 and "DFM" is lowered to "dfm" before it is compared.
    if (name.size() < 4 || name[name.size() - 4] != '.')
        return false;
    const std::string extension = ansiLower(std::string_view(name).substr(name.size() - 3));
    return extension == "dfm" || extension == "fmx" || extension == "xfm" || extension == "lfm";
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
    // An error while opening or stepping ends the loop just as the end of the folder does, so ec
    // is looked at afterwards. Without this, a listing broken off halfway would pass for the whole
    // folder.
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
    // Whether the file can be read comes first, so a mistyped name is reported as such and not as
    // a wrong kind of file. The extension is then used only to word the message better for someone
    // who gave the unit.
    std::string problem = unreadableBecause(argument);
    if (problem.empty() && !isFormFileName(pathText(fileSystemPath(argument).filename()))) {
        const std::string extension = ansiLower(pathText(fileSystemPath(argument).extension()));
        const bool unit = extension == ".pas" || extension == ".pp" || extension == ".h" || extension == ".cpp";
        problem = unit ? "a unit, not a form file: give its form (.dfm, .fmx, .xfm or .lfm)"
                       : "not a form file: a form file's name ends in .dfm, .fmx, .xfm or .lfm";
    }
    if (!problem.empty())
        throw Error(Error(problem), argument);
    return argument;
}

} // namespace

std::vector<std::string> collectFormFiles(const std::vector<std::string>& arguments, Workers* workers)
{
    // Each argument is looked at apart from the others, then they are taken in order.
    std::vector<std::vector<std::string>> ofArgument(arguments.size());
    // Each call writes only to its own index in these two lists, both sized beforehand, so the
    // threads need no lock between them.
    std::vector<std::exception_ptr> failures(arguments.size());
    forEachOnThreads(workers, arguments.size(), [&](std::size_t k) {
        try {
            std::error_code ec;
            if (fs::is_directory(fileSystemPath(arguments[k]), ec))
                collectBelow(fileSystemPath(arguments[k]), ofArgument[k]);
            else
                ofArgument[k].push_back(checkedFormArgument(arguments[k]));
        } catch (...) {
            // Kept rather than thrown, since a later argument may fail sooner on another thread.
            // The loop below rethrows the failure with the lowest index.
            failures[k] = std::current_exception();
        }
    });
    std::vector<std::string> found;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (failures[k])
            std::rethrow_exception(failures[k]);
        found.insert(found.end(), std::make_move_iterator(ofArgument[k].begin()),
                     std::make_move_iterator(ofArgument[k].end()));
    }
    return found;
}

std::vector<std::string> collectSourceFiles(const std::vector<std::string>& arguments)
{
    std::vector<std::string> found;
    for (const auto& argument : arguments) {
        std::error_code ec;
        // A path whose kind cannot be told counts as no folder here and is left out without an
        // error.
        if (fs::is_directory(fileSystemPath(argument), ec))
            collectBelow(fileSystemPath(argument), found, [](const std::string& name) { return isPascalSourceName(name); });
    }
    return found;
}

} // namespace quillbox::cli
