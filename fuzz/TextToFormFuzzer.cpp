// The text reader on arbitrary text: it either gives a form file or refuses with the system's own error, and
// checking the text (the reader that builds nothing) accepts it or refuses it with the very same message.

#include "base/Error.h"
#include "form/Conversions.h"
#include "FuzzCheck.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    using namespace quillbox;
    const std::string_view input = fuzz::bytesOf(data, size);
    std::string checked;
    try {
        checkTextForm(input);
    } catch (const Error& e) {
        checked = e.what();
    }
    std::string form = "kept";
    try {
        ConvertTextToForm(input, form);
    } catch (const Error& e) {
        fuzz::require(form == "kept", "a refused text left output behind");
        fuzz::require(checked == e.what(), "checking the text does not refuse it as converting it does", checked);
        return 0;
    }
    fuzz::require(checked.empty(), "checking the text refuses what converting it accepts", checked);
    fuzz::require(form.size() > 4 + 3 && form.compare(4, 3, "\xFF\x0A\x00", 3) == 0,
                  "the form file does not start with its resource header");
    return 0;
}
