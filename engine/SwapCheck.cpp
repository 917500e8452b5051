#include "SwapCheck.h"

#include "FormText.h"

namespace quillbox {

void checkFormFile(const FormFile& form)
{
    std::string scratch;
    if (!form.text) {
        ConvertTextToForm(joinLinesCrLf(form.layout.lines), scratch);
        return;
    }
    // The text as read was checked when it was loaded.
    const std::string bytes = joinTextForm(form.layout);
    if (bytes != form.bytesRead)
        ConvertTextToForm(bytes, scratch);
}

} // namespace quillbox
