#pragma once

#include "base/TextLines.h"

#include <string>
#include <string_view>

namespace quillbox::cli {

// Adds the pair "SRC=DST" (the destination is everything after the first "="); false, with nothing added, when
// there is no "=" or nothing before it.
bool addPair(std::string_view pair, Lines& srcNames, Lines& dstNames);

// Adds the pairs of a pairs file in order: one SRC=DST a line, blanks and tabs around the line and around each
// name dropped, blank lines and lines starting with "#" skipped. "Cannot open file %s" when it cannot be read;
// a line that is no pair is a UsageError naming the file and the line number, with no pair of the file added.
void readPairsFile(const std::string& path, Lines& srcNames, Lines& dstNames);

} // namespace quillbox::cli
