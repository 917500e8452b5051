/*
 * Converts paths between the program's strings and std::filesystem::path, through wide text on
 * Windows and directly elsewhere, and finds the folder of the running program.
 */
#include "files/PathText.h"

#ifdef _WIN32
#include "files/windows/WideText.h"

#include <windows.h>
#endif

namespace quillbox {

std::filesystem::path fileSystemPath(const std::string& path)
{
#ifdef _WIN32
    return std::filesystem::path(files::wideText(path));
#else
    return std::filesystem::path(path);
#endif
}

std::string pathText(const std::filesystem::path& path)
{
#ifdef _WIN32
    return files::utf8Text(path.wstring());
#else
    return path.string();
#endif
}

std::string runningProgramFolder()
{
#ifdef _WIN32
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0)
            return {};
        // A path that was cut returns the full buffer size, so only a smaller length means a whole
        // path; otherwise the buffer doubles and the call is repeated.
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    return pathText(std::filesystem::path(program).parent_path()) + "\\";
#else
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Ends in a separator, so that a file name can be appended directly; empty when the link
    // cannot be read.
    return error ? std::string() : program.parent_path().string() + "/";
#endif
}

} // namespace quillbox
