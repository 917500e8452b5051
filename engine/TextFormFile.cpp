#include "TextFormFile.h"

#include "FileIo.h"
#include "FormFileHead.h"
#include "FormStream.h"
#include "FormText.h"
#include "SameName.h"

namespace quillbox {

namespace {

constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Throws the reader's message when text does not read as a form.
void checkReadsAsForm(std::string_view text)
{
    std::string scratch;
    ConvertTextToForm(text, scratch);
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
    if (startsWith(bytes, utf8ByteOrderMark))
        bytes.remove_prefix(utf8ByteOrderMark.size());
    std::size_t start = 0;
    while (start < bytes.size() && bytes[start] >= 1 && bytes[start] <= 32)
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
    if (startsWith(bytes, utf8ByteOrderMark)) {
        layout.byteOrderMark = utf8ByteOrderMark;
        bytes.remove_prefix(utf8ByteOrderMark.size());
    }
    std::size_t start = 0;
    const std::size_t size = bytes.size();
    while (start < size) {
        std::size_t end = start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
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

FormFile loadFormFile(const std::string& path)
{
    FormFile form;
    // Judged by its first bytes before it is read in full.
    std::string bytes = readFormFile(path);
    if (!isTextForm(bytes)) {
        std::string text;
        ConvertFormToText(bytes, text);
        form.layout.lines = splitLines(text);
        return form;
    }
    // A text form that does not read is refused before anything of its pair is written.
    checkReadsAsForm(bytes);
    form.text = true;
    form.layout = splitTextForm(bytes);
    form.bytesRead = std::move(bytes);
    return form;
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
    if (!form.text) {
        SaveFormText(path, form.layout.lines);
        return;
    }
    const std::string bytes = joinTextForm(form.layout);
    // The text as read was checked when it was loaded.
    if (bytes != form.bytesRead)
        checkReadsAsForm(bytes);
    replaceFile(path, bytes);
}

} // namespace quillbox
