#pragma once

// How quillbox-cli words what it prints about files: every failure names the file it concerns, and bytes that
// came from a file (names, paths) are shown so that they can neither cut a line short nor steer the terminal.

#include "base/Error.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace quillbox::cli {

// text with every control byte (0 to 31, and 127) written as the text form writes it, "#" and its decimal
// code ("#0", "#27"); every other byte as it is.
std::string shownBytes(std::string_view text);

// "PATH: message" for a failure that concerns the file at path (the failure's own path where it names one,
// else fallbackPath), with the system's reason after it where there is one ("(No space left on device)"); the
// message alone when no path is known. Bytes as they are: the report keeps them.
std::string failureText(const Error& failure, std::string_view fallbackPath = {});

// Why the path a user gave cannot be taken as a file: "No such file or directory", "a folder", "not a regular file"
// (a device, FIFO or socket), or the system's reason when it cannot be read; empty when it can be read.
std::string unreadableBecause(const std::string& path);

// Writes text and a line break to stream, its control bytes shown by shownBytes; false when the write fails.
bool printShown(std::FILE* stream, std::string_view text);

} // namespace quillbox::cli
