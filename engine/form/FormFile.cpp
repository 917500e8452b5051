/*
 * Turns a form file's bytes into lines that can be changed, and back, for binary and text forms
 * alike. formFileFromBytes chooses the format once from the first word and keeps the choice in the
 * form's text flag, which saving and checking follow. Binary forms pass through the converter both
 * ways; text forms keep their bytes as read. splitTextForm and joinTextForm are a separate pair
 * that carries each line's break explicitly.
 */
#include "form/FormFile.h"

#include "form/FormFileHead.h"
#include "form/FormStream.h"
#include "form/Conversions.h"
#include "base/SameName.h"

namespace quillbox {

namespace {

constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

std::size_t byteOrderMarkSize(std::string_view bytes)
{
    return bytes.starts_with(utf8ByteOrderMark) ? utf8ByteOrderMark.size() : 0;
}

std::string_view breakText(LineBreak lineBreak)
{
    switch (lineBreak) {
    case LineBreak::None: return {};
    case LineBreak::Lf: return "\n";
    case LineBreak::Cr: return "\r";
    case LineBreak::CrLf: break;
    }
    return "\r\n";
}

} // namespace

bool isTextForm(std::string_view bytes)
{
    return isTextFormKeyword(firstWordOfText(bytes));
}

LineBuffer textFormLines(std::string bytes)
{
    // Measured first, since the next line moves bytes away.
    const std::size_t start = byteOrderMarkSize(bytes);
    return LineBuffer(std::move(bytes), start);
}

TextFormLayout splitTextForm(std::string_view bytes)
{
    const LineBuffer lines = textFormLines(std::string(bytes));
    TextFormLayout layout;
    const std::string_view text = lines.textAsRead();
    layout.byteOrderMark = text.substr(0, byteOrderMarkSize(text));
    layout.lines = lines.toLines();
    // A line's break is what stands between its end and the start of the next line.
    const char* const textEnd = text.data() + text.size();
    const std::size_t count = lines.size();
    layout.breaks.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = lines[i];
        const char* const end = line.data() + line.size();
        // In "a\r\nb" the first line ends at offset 1 and the second starts at 3, a gap of 2: CR
        // LF. The last line ends at the text's end, a gap of 0: None. The byte at end is looked at
        // only for other gaps, so never past the text.
        const char* const next = i + 1 < count ? lines[i + 1].data() : textEnd;
        if (next == end)
            layout.breaks[i] = LineBreak::None;
        else if (next - end == 2)
            layout.breaks[i] = LineBreak::CrLf;
        else
            layout.breaks[i] = *end == '\n' ? LineBreak::Lf : LineBreak::Cr;
    }
    return layout;
}

std::string joinTextForm(const TextFormLayout& layout)
{
    // Two bytes a line is the longest break, so the reserved size is never too small.
    std::size_t size = layout.byteOrderMark.size();
    for (std::size_t i = 0; i < layout.lines.size(); ++i)
        size += layout.lines[i].size() + 2;
    std::string bytes;
    bytes.reserve(size);
    bytes += layout.byteOrderMark;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        bytes += layout.lines[i];
        bytes += breakText(i < layout.breaks.size() ? layout.breaks[i] : LineBreak::CrLf);
    }
    return bytes;
}

FormFile formFileFromBytes(std::string bytes)
{
    FormFile form;
    if (!isTextForm(bytes)) {
        std::string text;
        ConvertFormToText(bytes, text);
        form.lines = LineBuffer(std::move(text));
        return form;
    }
    // A text form that does not read is refused before anything of its pair is written.
    checkTextForm(bytes);
    form.text = true;
    // The check has to come before this, because bytes is moved from here.
    form.lines = textFormLines(std::move(bytes));
    return form;
}

void checkFormFileBytes(std::string_view bytes)
{
    if (isTextForm(bytes))
        checkTextForm(bytes);
    else
        checkFormConverts(bytes);
}

std::string formFileBytes(const FormFile& form)
{
    if (!form.text) {
        std::string bytes;
        ConvertTextToForm(joinLinesCrLf(form.lines), bytes);
        return bytes;
    }
    std::string bytes = form.lines.textWithReplacedLines();
    // The text as read was checked when it was loaded.
    if (bytes != form.bytesRead())
        checkTextForm(bytes);
    return bytes;
}

void checkFormFile(const FormFile& form)
{
    if (!form.text) {
        checkTextForm(joinLinesCrLf(form.lines));
        return;
    }
    // Only the failure matters here: the new text is built, checked if it differs from the bytes
    // read, and dropped.
    static_cast<void>(formFileBytes(form));
}

} // namespace quillbox
