#include "files/PathText.h"

#ifdef _WIN32
#include "files/windows/WideText.h"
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

} // namespace quillbox
