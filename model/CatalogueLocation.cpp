#include "CatalogueLocation.h"

#include "Catalogue.h"
#include "base/Error.h"
#include "files/FileIo.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quillbox {
namespace fs = std::filesystem;

namespace {

bool isDirectory(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

bool isInstallFolder(const std::string& programDir)
{
    const fs::path folder = fs::path(programDir).parent_path();  // the trailing separator dropped
    return !programDir.empty() && folder.filename() == "bin";
}

bool somethingAt(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Creates the missing folders up to and including directory; the new ones are the user's alone, as the
// freedesktop rules ask for the user's data folders.
void createPrivateDirectories(const fs::path& directory)
{
    std::error_code ec;
    if (directory.empty() || fs::is_directory(directory, ec))
        return;
    createPrivateDirectories(directory.parent_path());
    if (fs::create_directory(directory, ec))
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, ec);
}

std::string temporaryNameBeside(const fs::path& target)
{
#ifdef _WIN32
    const long long process = 0;
#else
    const long long process = ::getpid();
#endif
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return (target.parent_path()
            / ("." + target.filename().string() + ".new-" + std::to_string(process) + "-" + std::to_string(ticks)))
        .string();
}

} // namespace

std::string userDataHome(const char* xdgDataHome, const char* home)
{
    if (xdgDataHome && fs::path(xdgDataHome).is_absolute())
        return xdgDataHome;
    if (home && *home)
        return (fs::path(home) / ".local" / "share").string();
    return {};
}

std::string userDataHome()
{
    return userDataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

CatalogueLocation locateCatalogue(const std::string& programDir, const std::string& dataHome)
{
    const std::string beside = programDir + std::string(catalogueFileName);
    // Installed means <prefix>/bin/ with <prefix>/share/quillbox/ beside it. A program whose folder is unknown
    // is never taken for installed: the folder would be the current one.
    const std::string installedDir = programDir + "../share/quillbox";
    if (fileExists(beside) || !isInstallFolder(programDir) || !isDirectory(installedDir))
        return {beside, {}};
    const std::string installed = (fs::path(installedDir) / catalogueFileName).lexically_normal().string();
    if (dataHome.empty())
        return {installed, {}};
    return {(fs::path(dataHome) / "quillbox" / catalogueFileName).string(), installed};
}

void makeUserCatalogue(const CatalogueLocation& location)
{
    if (location.installedCopy.empty() || somethingAt(location.path) || !fileExists(location.installedCopy))
        return;
    const std::string content = readFile(location.installedCopy);
    const fs::path target(location.path);
    createPrivateDirectories(target.parent_path());

    // The copy goes to a name of its own first; the link then puts it in place only if nothing is there.
    const std::string temporary = temporaryNameBeside(target);
    try {
        replaceFile(temporary, content);
    } catch (const Error&) {
        fail(msg::cannotCreateFile, location.path);
    }
    std::error_code linkError;
    fs::create_hard_link(temporary, target, linkError);
    if (linkError && linkError != std::errc::file_exists && !somethingAt(target)) {
        // A file system without hard links: the rename may, in a narrow race, replace a copy another instance
        // has just made from the same installed catalogue, which holds the same bytes.
        std::error_code renameError;
        fs::rename(temporary, target, renameError);
        if (renameError) {
            fs::remove(temporary, renameError);
            fail(msg::cannotCreateFile, location.path);
        }
        return;
    }
    std::error_code removeError;
    fs::remove(temporary, removeError);
}

} // namespace quillbox
