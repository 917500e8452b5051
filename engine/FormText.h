#pragma once

#include "TextLines.h"

#include <string>
#include <string_view>

namespace quillbox {

// Appends the text form of the binary form file in input (resource header and form stream) to output.
void ConvertFormToText(std::string_view input, std::string& output);

// Reads a text form and appends the complete binary form file (resource header and form stream) to output.
void ConvertTextToForm(std::string_view input, std::string& output);

// Replaces lines with the lines of the text form of the existing form file fileName; on failure lines keep
// their old content.
void LoadFormText(const std::string& fileName, Lines& lines);

// Converts lines, a text form, into a binary form file and writes it as fileName, created or replaced.
void SaveFormText(const std::string& fileName, const Lines& lines);

} // namespace quillbox
