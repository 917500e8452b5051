#pragma once

#include "TextFormFile.h"

#include <string>
#include <vector>

namespace quillbox {

// The checks a swap run can make before it writes anything, so that a run that would fail part way is refused
// whole. Nothing here writes: no file, no temporary.

// Fails, with the message the run itself would give, at the first of these problems, taking the form files in
// order and each one's files in the order the run writes them: a form that does not read as a form or cannot
// be opened for reading and writing, a unit that is missing, unreadable or not text, and a backup (with
// makeBackups), form or unit that could not be replaced ("Cannot create file %s" with its path: a file without
// write permission, a directory in its place, or a folder in which no new file can be made).
void checkSwapTargets(const std::vector<std::string>& formFiles, bool makeBackups);

// Fails with "Cannot create file %s" when a file could not be made or replaced at path: an existing entry that
// is a directory or a file without write permission (also for a user whom the system would let write it), or
// a folder that does not let this user create the new file in it.
void checkReplaceable(const std::string& path);

// Fails as saveFormFile would when the form's lines no longer make a form file in its format.
void checkFormFile(const FormFile& form);

} // namespace quillbox
