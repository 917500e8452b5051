#pragma once

// The form data a Lazarus unit includes from a resource file ({$I main.lrs}), swapped as the form is: its binary
// form stream decoded from the Pascal literal, swapped through its text form, and written back as a literal in
// the file's own layout.

#include "base/TextLines.h"
#include "replace/Utf8LinePass.h"
#include "rules/PropertyRules.h"

#include <string>
#include <vector>

namespace quillbox {

// What a resource file's swap changed: the lines of its forms' text the pairs changed, and whether its bytes
// change (also where only a property rule changed a form).
struct ResourceSwapped {
    std::size_t changedLines = 0;
    bool changed = false;
};

// Swaps the pairs (and the property rules) in every FORMDATA resource of the resource file's lines; where that
// changes a form, the lines are then those of the new file. Only the literals of resources that change are
// written again; every other byte (other resources, comments, line breaks) stays as read. A file whose
// LazarusResources.Add calls do not read, or whose form data is no form, fails naming path.
ResourceSwapped swapLazarusResources(LineBuffer& lines, TextLinePass& pass, const std::vector<ClassRules>& rules,
                                 const std::string& path);

// Fails as swapLazarusResources would for the resource file at path (rules applied too), without swapping.
void checkLazarusResourcesLoad(const std::string& path, const std::vector<ClassRules>& rules);
// The same for its bytes as read.
void checkLazarusResources(const std::string& bytes, const std::string& path, const std::vector<ClassRules>& rules);

} // namespace quillbox
