#pragma once

#include "TextFormFile.h"

namespace quillbox {

// Fails as saveFormFile would when the form's lines no longer make a form file in its format; writes nothing.
// A dry run uses it where the real run would write the form.
void checkFormFile(const FormFile& form);

// Fails as loadUnitFile would for the unit file at path, without splitting it into lines.
void checkUnitFileLoads(const std::string& path);

} // namespace quillbox
