#pragma once

// std::filesystem paths of the path strings the program keeps. On Windows those strings are UTF-8, which the
// standard library would read in the ANSI code page; elsewhere they are the system's bytes as they are.

#include <filesystem>
#include <string>

namespace quillbox {

std::filesystem::path fileSystemPath(const std::string& path);
std::string pathText(const std::filesystem::path& path);

// The folder of the running program, ending with its separator; empty where the system does not tell.
std::string runningProgramFolder();

} // namespace quillbox
