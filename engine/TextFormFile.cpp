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
    if (bytes.starts_with(utf8ByteOrderMark))
        bytes.remove_prefix(utf8ByteOrderMark.size());
    std::size_t start = 0;
    // Blanks as the text reader skips them between tokens: bytes 1 to 32.
    while (start < bytes.size() && static_cast<unsigned char>(bytes[start] - 1) < 32)
        ++start;
    if (start == bytes.size() || !form::isNameStart(static_cast<unsigned char>(bytes[start])))
        return false;
    std::size_t end = start + 1;
    while (end < bytes.size() && form::isNameChar(static_cast<unsigned char>(bytes[end])))
        ++end;
    const std::string_view word = bytes.substr(start, end - start);
    return isSameName(word, "object") || isSameName(word, "inherited") || isSameName(word, "inline");
}

TextFormLayout splitTextForm(std::string_view bytes)
{
    TextFormLayout layout;
    if (bytes.starts_with(utf8ByteOrderMark)) {
        layout.byteOrderMark = utf8ByteOrderMark;
        bytes.remove_prefix(utf8ByteOrderMark.size());
    }
    std::size_t start = 0;
    const std::size_t size = bytes.size();
    std::size_t nextCr = bytes.find('\r');
    std::size_t nextLf = bytes.find('\n');
    while (start < size) {
        // The next CR and the next LF are each searched for again only once the line start has passed them,
        // so that a file with only one kind of break is not searched to its end for the other at every line.
        if (nextCr < start)
            nextCr = bytes.find('\r', start);
        if (nextLf < start)
            nextLf = bytes.find('\n', start);
        const std::size_t end = std::min({nextCr, nextLf, size});
        layout.lines.emplace_back(bytes.substr(start, end - start));
        if (end == size) {
            layout.breaks.push_back(LineBreak::None);
            break;
        }
        if (bytes[end] == '\n') {
            layout.breaks.push_back(LineBreak::Lf);
            start = end + 1;
        } else if (end + 1 < size && bytes[end + 1] == '\n') {
            layout.breaks.push_back(LineBreak::CrLf);
            start = end + 2;
        } else {
            layout.breaks.push_back(LineBreak::Cr);
            start = end + 1;
        }
    }
    return layout;
}

std::string joinTextForm(const TextFormLayout& layout)
{
    std::size_t size = layout.byteOrderMark.size();
    for (const auto& line : layout.lines)
        size += line.size() + 2;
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
        form.layout.lines = splitLines(text);
        return form;
    }
    // A text form that does not read is refused before anything of its pair is written.
    checkTextForm(bytes);
    form.text = true;
    form.layout = splitTextForm(bytes);
    form.bytesRead = std::move(bytes);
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
    if (bytes != form.bytesRead)
        checkTextForm(bytes);
    return bytes;
}

FormFile loadFormFile(const std::string& path)
{
    return formFileFromBytes(readFormFile(path));
}

void saveFormBackup(const std::string& backupPath, const FormFile& form)
{
    if (form.text)
        replaceFile(backupPath, form.bytesRead);
    else
        SaveFormText(backupPath, form.layout.lines);
}

void saveFormFile(const std::string& path, const FormFile& form)
{
    // The whole new file is made, and a text form checked, before the old one is touched.
    replaceFile(path, formFileBytes(form));
}

} // namespace quillbox
