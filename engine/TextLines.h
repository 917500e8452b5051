#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// An ordered list of 8-bit text lines without their line breaks.
using Lines = std::vector<std::string>;

// Splits text into lines at CR LF, lone LF and lone CR. A last line without a break is kept; a break at the
// very end adds no empty line; empty text gives no lines. Every other byte stays in its line.
Lines splitLines(std::string_view text);

// The text up to (not including) the first Ctrl-Z (byte 26), or all of it.
std::string_view textBeforeCtrlZ(std::string_view text);

// Every line followed by CR LF, the last one included; no lines give empty text.
std::string joinLinesCrLf(const Lines& lines);

} // namespace quillbox
