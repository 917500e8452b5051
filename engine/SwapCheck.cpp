#include "SwapCheck.h"

#include "Error.h"
#include "FileIo.h"
#include "FormText.h"
#include "UnitFile.h"

namespace quillbox {

void checkFormFile(const FormFile& form)
{
    if (!form.text) {
        checkTextForm(joinLinesCrLf(form.layout.lines));
        return;
    }
    // The text as read was checked when it was loaded.
    const std::string bytes = joinTextForm(form.layout);
    if (bytes != form.bytesRead())
        checkTextForm(bytes);
}

void checkUnitFileLoads(const std::string& path)
{
    if (textBeforeCtrlZ(readFile(path)).find('\0') != std::string_view::npos)
        fail(msg::nulByteInFile, path);
}

} // namespace quillbox
