#pragma once

// Windows speaks UTF-16; the program keeps every path and argument as UTF-8 and converts at the system's door.

#include <string>

namespace quillbox::files {

std::wstring wideText(const std::string& utf8);
std::string utf8Text(const std::wstring& wide);

// The path as the system takes it: UTF-16, and in the long form (\\?\C:\..., \\?\UNC\server\...) when it is
// too long for the old limit of 260 characters.
std::wstring systemPath(const std::string& path);
// The same made absolute, for the calls that take no relative paths.
std::wstring fullSystemPath(const std::string& path);
// A path the system gave, as UTF-8, without the long form's prefix where the path needs none.
std::string utf8Path(const std::wstring& path);

} // namespace quillbox::files
