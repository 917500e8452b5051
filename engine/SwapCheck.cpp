#include "SwapCheck.h"

#include "Error.h"
#include "FormText.h"
#include "UnitFile.h"
#include "UnitPath.h"

#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quillbox {
namespace fs = std::filesystem;

namespace {

bool accessible(const fs::path& path, bool directory)
{
#ifdef _WIN32
    return ::_access(path.string().c_str(), directory ? 0 : 2) == 0;
#else
    return ::access(path.c_str(), directory ? W_OK | X_OK : W_OK) == 0;
#endif
}

} // namespace

void checkReplaceable(const std::string& path)
{
    const fs::path target(path);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status)) {
        constexpr auto anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if (fs::is_directory(status) || (status.permissions() & anyWrite) == fs::perms::none
            || !accessible(target, false))
            fail(msg::cannotCreateFile, path);
    }
    // The new content is made beside the target and renamed over it: its folder must take a new file. A link
    // is replaced where it points.
    const fs::path real = fs::is_symlink(target, ec) ? fs::canonical(target, ec) : target;
    const fs::path folder = real.has_parent_path() ? real.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec) || !accessible(folder, true))
        fail(msg::cannotCreateFile, path);
}

void checkFormFile(const FormFile& form)
{
    std::string scratch;
    if (!form.text) {
        ConvertTextToForm(joinLinesCrLf(form.layout.lines), scratch);
        return;
    }
    // The text as read was checked when it was loaded.
    const std::string bytes = joinTextForm(form.layout);
    if (bytes != form.bytesRead)
        ConvertTextToForm(bytes, scratch);
}

void checkSwapTargets(const std::vector<std::string>& formFiles, bool makeBackups)
{
    for (const auto& formPath : formFiles) {
        loadFormFile(formPath);
        const std::string unitPath = findUnitFile(formPath).value_or(siblingPath(formPath, "pas"));
        loadUnitFile(unitPath);
        if (makeBackups) {
            checkReplaceable(siblingPath(formPath, "dbk"));
            checkReplaceable(siblingPath(formPath, "pbk"));
        }
        checkReplaceable(formPath);
        checkReplaceable(unitPath);
    }
}

} // namespace quillbox
