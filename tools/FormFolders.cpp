#include "FormFolders.h"

#include "AnsiCase.h"
#include "Error.h"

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

void collectBelow(const fs::path& folder, std::vector<std::string>& found)
{
    std::vector<fs::path> forms;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec)
        fail(msg::cannotOpenFile, folder.string());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            fail(msg::cannotOpenFile, it->path().string());
        // A form reached through a link to a file is taken; only links to folders are not entered.
        if (it->is_regular_file(ec) && isFormFileName(it->path().filename().string()))
            forms.push_back(it->path());
    }
    if (ec)
        fail(msg::cannotOpenFile, folder.string());
    // Element by element, so that a folder's files and subfolders keep together in the same order everywhere.
    std::sort(forms.begin(), forms.end());
    for (const auto& form : forms)
        found.push_back(form.string());
}

} // namespace

std::vector<std::string> collectFormFiles(const std::vector<std::string>& arguments)
{
    std::vector<std::string> found;
    for (const auto& argument : arguments) {
        std::error_code ec;
        if (fs::is_directory(fs::path(argument), ec))
            collectBelow(fs::path(argument), found);
        else
            found.push_back(argument);
    }
    return found;
}

} // namespace quillbox::cli
