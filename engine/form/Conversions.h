#pragma once

// The conversions between a binary form file and its text: bytes in, bytes out.

#include "base/Messages.h"

#include <string>
#include <string_view>

namespace quillbox {

// Appends the text form of the binary form file in input (resource header and form stream) to output.
void ConvertFormToText(std::string_view input, std::string& output);

// Appends the text the form designer writes for the binary form file in input: the text form with strings of
// more than 64 characters split into parts of 64 joined by " +" on the following lines. It reads back to the
// same binary.
void ConvertFormToDesignerText(std::string_view input, std::string& output);

// Reads a text form and appends the complete binary form file (resource header and form stream) to output.
void ConvertTextToForm(std::string_view input, std::string& output);

// Reads a text form as ConvertTextToForm does, building nothing: fails where it fails, with the same message.
void checkTextForm(std::string_view input);

} // namespace quillbox
