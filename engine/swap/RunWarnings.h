#pragma once

// What a swapped pair leaves to be done by hand, in the words both the command line and the window use.

#include "swap/SwapFiles.h"

#include <string>
#include <vector>

namespace quillbox {

// The unit entries the run could not add to a swapped unit (a uses clause, or a C++ header's #include lines),
// each naming the unit's file.
std::vector<std::string> usesWarningsOf(const UnitFileResult& unit);

// The resource files a form's unit includes that are not there: whatever form they should hold is not swapped.
std::vector<std::string> missingResourceWarningsOf(const SwapFileResult& result);

// Both, for every unit of the pair in order, then its missing resource files.
std::vector<std::string> pairWarningsOf(const SwapFileResult& result);

} // namespace quillbox
