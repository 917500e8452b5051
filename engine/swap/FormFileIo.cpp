#include "swap/FormFileIo.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "form/Conversions.h"
#include "form/FormFileHead.h"

namespace quillbox {

std::string readFormFile(const std::string& path)
{
    return readFileForUpdate(path, checkFormFileHead);
}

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

FormFile loadFormFile(const std::string& path)
{
    return formFileFromBytes(readFile(path, checkFormFileHead));
}

void checkFormFileLoads(const std::string& path)
{
    checkFormFileBytes(readFile(path, checkFormFileHead));
}

} // namespace quillbox
