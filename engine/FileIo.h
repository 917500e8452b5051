#pragma once

#include <string>
#include <string_view>

namespace quillbox {

// Whole-file reads and safe replacement. Paths are 8-bit strings, passed to the system as they are.

// Whether a regular file (or a link to one) exists at path.
bool fileExists(const std::string& path);

// The whole content of the file; "Cannot open file %s" when it cannot be opened for reading.
std::string readFile(const std::string& path);

// The whole content of an existing file that must also be writable; "Cannot open file %s" when it is missing
// or cannot be opened for reading and writing. Nothing is written to it.
std::string readFileForUpdate(const std::string& path);

// Replaces (or creates) the file at path with exactly these bytes. The bytes go to a new file beside the
// target, which is flushed to the disk and then renamed over it, so the old file stays whole until the new one
// is complete. A replaced file keeps its permission bits; a link keeps pointing at the replaced file.
// "Cannot create file %s" when the target is read-only or the new file cannot be made; "Stream write error"
// when writing it fails part way. On failure the target is unchanged and no new file is left behind.
void replaceFile(const std::string& path, std::string_view bytes);

} // namespace quillbox
