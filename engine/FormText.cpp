#include "FormText.h"

#include "FileIo.h"

namespace quillbox {

void LoadFormText(const std::string& fileName, Lines& lines)
{
    const std::string file = readFileForUpdate(fileName);
    std::string text;
    ConvertFormToText(file, text);
    lines = splitLines(text);
}

void SaveFormText(const std::string& fileName, const Lines& lines)
{
    // The whole form is converted before the file is touched, so a text that does not convert leaves the old
    // file as it was.
    std::string form;
    ConvertTextToForm(joinLinesCrLf(lines), form);
    replaceFile(fileName, form);
}

} // namespace quillbox
