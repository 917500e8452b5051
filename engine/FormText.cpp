#include "FormText.h"

#include "Error.h"
#include "FileIo.h"
#include "FormFileHead.h"

namespace quillbox {

void LoadFormText(const std::string& fileName, Lines& lines)
{
    lines = withOutOfMemoryReported([&] {
        const std::string file = readFormFile(fileName);
        std::string text;
        ConvertFormToText(file, text);
        return splitLines(text);
    });
}

void SaveFormText(const std::string& fileName, const Lines& lines)
{
    // The whole form is converted before the file is touched, so a text that does not convert leaves the old
    // file as it was.
    withOutOfMemoryReported([&] {
        std::string form;
        ConvertTextToForm(joinLinesCrLf(lines), form);
        replaceFile(fileName, form);
    });
}

} // namespace quillbox
