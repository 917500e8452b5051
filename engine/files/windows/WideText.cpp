/*
 * Converts text between UTF-8 and UTF-16 and moves paths in and out of the long form. systemPath
 * passes short paths through and hands long ones to fullSystemPath, which adds the prefix only if
 * the absolute path is long too. utf8Path undoes this for paths that come back.
 */
#include "files/windows/WideText.h"

#include <windows.h>

namespace quillbox::files {

std::wstring wideText(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // The first call only measures. The size is passed explicitly, so no terminator is counted.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string utf8Text(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

namespace {

constexpr std::size_t longPathFrom = 240;  // below MAX_PATH, leaving room for a temporary's name
const std::wstring longPrefix = L"\\\\?\\";

bool startsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::wstring systemPath(const std::string& path)
{
    std::wstring wide = wideText(path);
    if (wide.size() < longPathFrom || startsWith(wide, longPrefix))
        return wide;
    return fullSystemPath(path);
}

std::wstring fullSystemPath(const std::string& path)
{
    std::wstring wide = wideText(path);
    if (startsWith(wide, longPrefix))
        return wide;
    // With no buffer the length includes the terminator; on success the second call's does not, so
    // written >= length means the path did not fit.
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return wide;
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return wide;
    full.resize(written);
    if (full.size() < longPathFrom)
        return full;
    // The two leading backslashes give way to the prefix: \\server\share becomes
    // \\?\UNC\server\share.
    if (startsWith(full, L"\\\\"))
        return longPrefix + L"UNC\\" + full.substr(2);
    return longPrefix + full;
}

std::string utf8Path(const std::wstring& path)
{
    // \\?\C:\a becomes C:\a. A UNC path keeps its prefix, since cutting four characters would
    // leave UNC\server, a relative name.
    if (startsWith(path, longPrefix) && path.size() - longPrefix.size() < longPathFrom
        && !startsWith(path, longPrefix + L"UNC\\"))
        return utf8Text(path.substr(longPrefix.size()));
    return utf8Text(path);
}

} // namespace quillbox::files
