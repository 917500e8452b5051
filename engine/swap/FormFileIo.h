#pragma once

// Form files on the disk: read as their head allows, loaded once as binary or text, written back in place.

#include "base/TextLines.h"
#include "form/FormFile.h"

#include <string>

namespace quillbox {

// The bytes of the existing form file at path, judged by checkFormFileHead first; otherwise as
// readFileForUpdate.
std::string readFormFile(const std::string& path);

// Replaces lines with the lines of the text form of the existing form file fileName; on failure lines keep
// their old content.
void LoadFormText(const std::string& fileName, Lines& lines);

// Converts lines, a text form, into a binary form file and writes it as fileName, created or replaced.
void SaveFormText(const std::string& fileName, const Lines& lines);

// Loads the existing form file at path, deciding once whether it is binary or text. It is read as readFile
// reads it, judged by checkFormFileHead first ("Cannot open file %s" when it cannot be opened for reading,
// "Invalid stream format" for a file that starts like no form): a read-only form loads, and whoever writes it
// back checks first that it may (checkUpdatable, as readFormFile would refuse it). A binary form that does
// not convert, or a text form that does not read as a form, fails with the converter's message.
FormFile loadFormFile(const std::string& path);

// Fails as loadFormFile would for the form file at path, keeping nothing of it.
void checkFormFileLoads(const std::string& path);

} // namespace quillbox
