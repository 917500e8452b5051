#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

// The path of a file beside a form file: the form path less its last three characters, then extension
// ("pas", "dbk", "pbk"). C:\APP\MAIN.DFM with "pas" gives C:\APP\MAIN.pas.
std::string siblingPath(std::string_view formPath, std::string_view extension);

// The unit file of a form file as it exists on disk: siblingPath(formPath, "pas") when that file exists;
// otherwise, where the file system tells letter case apart, a file in the same directory whose name differs
// from it only in letter case (MAIN.PAS beside MAIN.DFM). Nothing when there is none.
std::optional<std::string> findUnitFile(std::string_view formPath);

} // namespace quillbox
