#pragma once

// What the browsing controls show: volumes, directories and the files matching a mask. Plain listings of the
// file system, so that the widgets only display them. Paths and names are 8-bit strings as the system gives
// them; a directory that cannot be read lists as empty.

#include "base/TextLines.h"

#include <string>
#include <string_view>

namespace quillbox {

// The path of name inside directory, with exactly one separator between them, also when directory is a root
// that already ends with one ("/" and "main.dfm" give "/main.dfm").
std::string joinPath(std::string_view directory, std::string_view name);

// The directory and every directory above it, the root first, the directory itself last.
Lines ancestorDirectories(const std::string& directory);

// The names (not paths) of the directory's subdirectories, sorted case-insensitively.
Lines subdirectoryNames(const std::string& directory);

// The patterns of a file mask, split at each ';' exactly as written: "*.DFM; *.PAS" gives "*.DFM" and " *.PAS".
Lines maskPatterns(std::string_view mask);

// Whether a file name matches one pattern: '*' stands for any run of bytes, '?' for one byte, and letters match
// in either case. A pattern that begins with a blank (the second pattern of "*.DFM; *.PAS") matches nothing,
// so that a mask written with a blank after its ';' lists only the files of its first pattern.
bool matchesPattern(std::string_view name, std::string_view pattern);

// Whether a file name matches any pattern of the mask.
bool matchesMask(std::string_view name, std::string_view mask);

// The names of the directory's files (links to files included) that match the mask, sorted case-insensitively.
Lines matchingFileNames(const std::string& directory, std::string_view mask);

// The mount points of real file systems in a mount table in the format of /proc/self/mounts (octal escapes
// such as "\040" decoded), the root first and each one once, the rest in table order. Pseudo file systems
// (proc, sysfs, cgroup, tmpfs, ...) are left out.
Lines volumesFromMountTable(std::string_view table);

// The volumes to browse on this system, the root first; at least the root.
Lines mountedVolumes();

} // namespace quillbox
