#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

// The path of a file beside a form file: the form path less its last three characters, then extension
// ("pas", "dbk", "pbk"). C:\APP\MAIN.DFM with "pas" gives C:\APP\MAIN.pas.
std::string siblingPath(std::string_view formPath, std::string_view extension);

// A file beside a form file as it exists on disk: siblingPath(formPath, extension) when that file exists;
// otherwise, where the file system tells letter case apart, a file in the same directory whose name differs
// from it only in letter case (MAIN.PAS beside MAIN.DFM). Nothing when there is none.
std::optional<std::string> findSibling(std::string_view formPath, std::string_view extension);

// The same for the file at path: path when that file exists, else a file in its directory whose name differs from
// it only in letter case, where the file system tells case apart; nothing when there is none.
std::optional<std::string> findFileAnyCase(const std::string& path);

// The first file of the form's unit (findFormUnits of units/UnitKinds.h), as it exists on disk: for a Delphi
// form its .pas file in any letter case. Nothing when the form has no unit.
std::optional<std::string> findUnitFile(std::string_view formPath);

} // namespace quillbox
