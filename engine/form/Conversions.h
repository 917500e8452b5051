#pragma once

// The conversions between a binary form file and its text: bytes in, bytes out.

#include "base/ByteSink.h"
#include "base/ByteSource.h"
#include "base/Messages.h"

#include <string>
#include <string_view>

namespace quillbox {

// Appends the text form of the binary form file in input (resource header and form stream) to output.
void ConvertFormToText(std::string_view input, std::string& output);

// The letters of the text notations a designer's text carries: all of ours, so that it reads back to the same
// binary, or only those the form designer writes itself (no letter before a UTF-8 string or an empty wide
// string), so that the designer reads it; such strings then read back as plain or wide strings.
enum class Notations : unsigned char { Ours, DesignersOwn };

// Appends the text the form designer writes for the binary form file in input: the text form with strings of
// more than 64 characters split into parts of 64 joined by " +" on the following lines. With all our notations
// it reads back to the same binary.
void ConvertFormToDesignerText(std::string_view input, std::string& output, Notations notations = Notations::Ours);

// What the text reader does with the text after the root object's "end": it stops there, as the form designer's
// reader does, or it refuses anything but blanks and line breaks there, so that nothing of a file given whole is
// dropped unread.
enum class RestOfText : unsigned char { Ignored, Refused };

// Reads a text form and appends the complete binary form file (resource header and form stream) to output.
void ConvertTextToForm(std::string_view input, std::string& output, RestOfText rest = RestOfText::Ignored);

// The same conversions with the output given to sink as it is made, in pieces of about a MiB, so that only the
// input is held whole. On failure the sink holds part of the output, or a restarted one: the caller drops it.
void ConvertFormToText(std::string_view input, ByteSink& sink);
void ConvertFormToDesignerText(std::string_view input, ByteSink& sink, Notations notations = Notations::Ours);
void ConvertTextToForm(std::string_view input, ByteSink& sink, RestOfText rest = RestOfText::Ignored);
// The same from a text read in chunks (base/ByteSource.h), so that the text is not held whole either: the same
// bytes and the same failures. The text is read up to the root object's end, and with RestOfText::Refused to its
// end.
void ConvertTextToForm(ChunkedInput& input, ByteSink& sink, RestOfText rest = RestOfText::Ignored);

// The binary form file read from input as it is needed (from input's first byte), with the output given to sink as
// it is made: neither is ever held whole. A form whose text must start again with a byte order mark reads input
// again from its start (rewind). On failure the sink holds part of the output, as above.
void ConvertFormToText(ChunkedInput& input, ByteSink& sink);
void ConvertFormToDesignerText(ChunkedInput& input, ByteSink& sink, Notations notations = Notations::Ours);

// Test seam, unused by the program: the bytes a conversion holds before its output goes on to the sink (a MiB; 0
// gives that again), made small so that every value of a small form crosses from the window to the sink.
void setSinkWindowForTesting(std::size_t bytes);

// Reads a text form as ConvertTextToForm does, building nothing: fails where it fails, with the same message.
void checkTextForm(std::string_view input);

// Walks a binary form file as ConvertFormToText does, making no text: fails where it fails, with the same message.
void checkFormConverts(std::string_view input);

} // namespace quillbox
