#pragma once

// A Windows program's meeting with its console: its arguments in UTF-16, its standard streams, the console's
// code page and line redraws.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace quillbox::files {

// The program's arguments, converted from UTF-16 once.
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv);

// Standard input, output and error carry bytes as they are (no LF to CR LF), and the console shows UTF-8.
void useStandardStreamsForBytes();

// Whether stream is a console: its width in columns then, and the console set to follow the escape sequences
// that redraw a line.
bool isConsole(std::FILE* stream, std::size_t& width);

} // namespace quillbox::files
