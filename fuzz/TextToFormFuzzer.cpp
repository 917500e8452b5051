// The text reader on arbitrary text: it either gives a form file or refuses with the system's own error.

#include "Error.h"
#include "FormText.h"
#include "FuzzCheck.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    using namespace quillbox;
    const std::string_view input = fuzz::bytesOf(data, size);
    std::string form = "kept";
    try {
        ConvertTextToForm(input, form);
    } catch (const Error&) {
        fuzz::require(form == "kept", "a refused text left output behind");
        return 0;
    }
    fuzz::require(form.size() > 4 + 3 && form.compare(4, 3, "\xFF\x0A\x00", 3) == 0,
                  "the form file does not start with its resource header");
    return 0;
}
