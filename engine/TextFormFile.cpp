#include "TextFormFile.h"

#include "FileIo.h"
#include "FormFileHead.h"
#include "FormStream.h"
#include "FormText.h"
#include "SameName.h"

#include <algorithm>

namespace quillbox {

namespace {

constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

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

TextFormLines textFormLinesFromBytes(std::string bytes)
{
    TextFormLines layout;
    const std::size_t start = bytes.starts_with(utf8ByteOrderMark) ? utf8ByteOrderMark.size() : 0;
    layout.byteOrderMark = bytes.substr(0, start);
    layout.lines = LineBuffer(std::move(bytes), start);
    const std::string_view text = layout.lines.textAsRead();
    const char* const textEnd = text.data() + text.size();
    // A line's break is what stands between its end and the start of the next line.
    const std::size_t count = layout.lines.size();
    layout.breaks.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = layout.lines[i];
        const char* const end = line.data() + line.size();
        const char* const next = i + 1 < count ? layout.lines[i + 1].data() : textEnd;
        if (next == end)
            layout.breaks[i] = LineBreak::None;
        else if (next - end == 2)
            layout.breaks[i] = LineBreak::CrLf;
        else
            layout.breaks[i] = *end == '\n' ? LineBreak::Lf : LineBreak::Cr;
    }
    return layout;
}

TextFormLayout splitTextForm(std::string_view bytes)
{
    TextFormLines split = textFormLinesFromBytes(std::string(bytes));
    return {std::move(split.byteOrderMark), split.lines.toLines(), std::move(split.breaks)};
}

std::string joinTextForm(const TextFormLayout& layout)
{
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

std::string joinTextForm(const TextFormLines& layout)
{
    const LineBuffer& lines = layout.lines;
    const std::string_view text = lines.textAsRead();
    // The text as read holds every line as read with its break; replaced lines need room of their own.
    std::size_t size = text.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines.isAsRead(i))
            size += lines[i].size() + 2;
    }
    std::string bytes;
    bytes.reserve(size);
    bytes += layout.byteOrderMark;
    // A line as read that is followed there by its own break is copied from the text as read together with the
    // lines around it that are too, in one piece.
    const char* const textEnd = text.data() + text.size();
    const char* pieceBegin = nullptr;
    const char* pieceEnd = nullptr;
    const auto appendPiece = [&] {
        if (pieceBegin != pieceEnd)
            bytes.append(pieceBegin, static_cast<std::size_t>(pieceEnd - pieceBegin));
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string_view lineBreak = breakText(i < layout.breaks.size() ? layout.breaks[i] : LineBreak::CrLf);
        if (lines.isAsRead(i)) {
            const char* const end = line.data() + line.size();
            const auto after = static_cast<std::size_t>(textEnd - end);
            const bool followed = lineBreak.size() == 0
                || (lineBreak.size() == 1 && after >= 1 && end[0] == lineBreak[0])
                || (lineBreak.size() == 2 && after >= 2 && end[0] == lineBreak[0] && end[1] == lineBreak[1]);
            if (followed) {
                if (line.data() != pieceEnd) {
                    appendPiece();
                    pieceBegin = line.data();
                }
                pieceEnd = end + lineBreak.size();
                continue;
            }
        }
        appendPiece();
        pieceBegin = pieceEnd = nullptr;
        bytes += line;
        bytes += lineBreak;
    }
    appendPiece();
    return bytes;
}

FormFile formFileFromBytes(std::string bytes)
{
    FormFile form;
    if (!isTextForm(bytes)) {
        std::string text;
        ConvertFormToText(bytes, text);
        form.layout.lines = LineBuffer(std::move(text));
        return form;
    }
    // A text form that does not read is refused before anything of its pair is written.
    checkTextForm(bytes);
    form.text = true;
    form.layout = textFormLinesFromBytes(std::move(bytes));
    return form;
}

std::string formFileBytes(const FormFile& form)
{
    if (!form.text) {
        std::string bytes;
        ConvertTextToForm(joinLinesCrLf(form.layout.lines), bytes);
        return bytes;
    }
    std::string bytes = joinTextForm(form.layout);
    // The text as read was checked when it was loaded.
    if (bytes != form.bytesRead())
        checkTextForm(bytes);
    return bytes;
}

FormFile loadFormFile(const std::string& path)
{
    return formFileFromBytes(readFormFile(path));
}

void checkFormFileLoads(const std::string& path)
{
    const std::string bytes = readFormFile(path);
    if (isTextForm(bytes)) {
        checkTextForm(bytes);
        return;
    }
    std::string text;
    ConvertFormToText(bytes, text);
}

void checkFormFile(const FormFile& form)
{
    if (!form.text) {
        checkTextForm(joinLinesCrLf(form.layout.lines));
        return;
    }
    static_cast<void>(formFileBytes(form));
}

void saveFormBackup(const std::string& backupPath, const FormFile& form)
{
    // A binary form's lines are converted back, as SaveFormText does it.
    replaceFile(backupPath, form.text ? form.bytesRead() : formFileBytes(form));
}

void saveFormFile(const std::string& path, const FormFile& form)
{
    // The whole new file is made, and a text form checked, before the old one is touched.
    replaceFile(path, formFileBytes(form));
}

} // namespace quillbox
