#include "SwapCheck.h"

#include "FormText.h"

namespace quillbox {

void checkFormFile(const FormFile& form)
{
    if (!form.text) {
        checkTextForm(joinLinesCrLf(form.layout.lines));
        return;
    }
    // The text as read was checked when it was loaded.
    const std::string bytes = joinTextForm(form.layout);
    if (bytes != form.bytesRead)
        checkTextForm(bytes);
}

} // namespace quillbox
