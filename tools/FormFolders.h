#pragma once

#include <string>
#include <vector>

namespace quillbox {
class Workers;
}

namespace quillbox::cli {

// Whether the file name ends in .dfm, .fmx, .xfm or .lfm, in any letter case.
bool isFormFileName(const std::string& name);

// The form files the arguments stand for, in order: a folder stands for every form file below it, recursively,
// sorted by path (folder by folder, names compared byte by byte); links to folders met on the way are not
// followed. Any other argument stands for itself and must be a form file: one that does not exist, cannot be
// read, or whose name is not a form file's (a unit given instead of its form, a name without .dfm, .fmx, .xfm or
// .lfm) fails as "ARGUMENT: what is wrong with it", the error's path the argument. "Cannot open file %s" for a
// folder that cannot be read. Of several failing arguments, the first fails. The arguments are looked at on the
// threads of workers where given.
std::vector<std::string> collectFormFiles(const std::vector<std::string>& arguments, Workers* workers = nullptr);

// The Pascal sources (isPascalSourceName) below the folders among the arguments, in the same order and with the
// same rules as collectFormFiles; other arguments are left out.
std::vector<std::string> collectSourceFiles(const std::vector<std::string>& arguments);

} // namespace quillbox::cli
