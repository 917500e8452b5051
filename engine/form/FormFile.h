#pragma once

#include "base/TextLines.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// Form files saved by the form designer as text ("object Form1: TForm1" on the first line) are swapped as
// they stand and written back as text; every other form file is binary (the resource header and form stream).

// Whether bytes hold a text form: after an optional UTF-8 byte order mark and blanks (bytes 1 to 32), the
// first word is "object", "inherited" or "inline" in any letter case.
bool isTextForm(std::string_view bytes);

// How a line of a text form file ends.
enum class LineBreak : unsigned char { None, CrLf, Lf, Cr };

// The lines of a text form file and everything else needed to write the same bytes again: the byte order mark
// in front of the first line and the break after each line (None only after a last line without one).
struct TextFormLayout {
    std::string byteOrderMark;
    Lines lines;
    std::vector<LineBreak> breaks;  // one for each line
};

// Splits a text form file into its lines at CR LF, lone LF and lone CR, keeping each line's break; every other
// byte stays in its line.
TextFormLayout splitTextForm(std::string_view bytes);

// The bytes of a text form file with this layout: joinTextForm(splitTextForm(b)) == b. A line without a break
// of its own (one added to the list) ends with CR LF.
std::string joinTextForm(const TextFormLayout& layout);

// The lines of a text form file as splitTextForm splits them, held in one buffer with the bytes as read, which
// writes them back with the byte order mark and every line break as read (textWithReplacedLines).
LineBuffer textFormLines(std::string bytes);

// A form file as the swap run loads it: the lines its names are replaced in, and how it is written back.
// Binary forms hold the lines of their text form (LoadFormText); text forms hold their lines as they stand in
// the file, with the bytes as read, so that a backup or an unchanged form is the very file.
struct FormFile {
    bool text = false;
    LineBuffer lines;

    // A text form's bytes as read, which its lines keep (byte order mark included).
    const std::string& bytesRead() const { return lines.textAsRead(); }
};

// A form file from its bytes, deciding once whether it is binary or text: a binary form that does not convert,
// or a text form that does not read as a form, fails with the converter's message.
FormFile formFileFromBytes(std::string bytes);

// Fails as formFileFromBytes would, keeping nothing: a binary form is walked without making its text.
void checkFormFileBytes(std::string_view bytes);

// The bytes a loaded form is written back as: a binary form's lines converted back (as SaveFormText does), a
// text form's lines joined in its own layout. A text form's new text must read as a form; if it does not, this
// fails with the reader's message.
std::string formFileBytes(const FormFile& form);

// Fails as formFileBytes would when the form's lines no longer make a form file in its format; writes nothing.
// A dry run uses it where the real run would write the form.
void checkFormFile(const FormFile& form);

} // namespace quillbox
