#pragma once

#include <string>
#include <vector>

// One function per sub-command of quillbox-cli: the arguments after the command's name in, the exit status
// out. Failures are raised as quillbox::Error and reported by the caller.
namespace quillbox::cli {

using Arguments = std::vector<std::string>;

int toText(const Arguments& args);
int toForm(const Arguments& args);
int swap(const Arguments& args);
int convertFormat(const Arguments& args);

// Thrown for wrong arguments; the caller prints the usage text.
struct UsageError {};

} // namespace quillbox::cli
