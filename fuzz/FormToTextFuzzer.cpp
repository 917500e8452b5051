// The binary form reader on arbitrary bytes: it either gives text or refuses with the system's own error,
// never crashes, reads out of bounds or allocates beyond what the input can justify.

#include "base/Error.h"
#include "form/Conversions.h"
#include "FuzzCheck.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    using namespace quillbox;
    const std::string_view input = fuzz::bytesOf(data, size);
    std::string text = "kept";
    try {
        ConvertFormToText(input, text);
    } catch (const Error&) {
        fuzz::require(text == "kept", "a refused form left output behind");
        return 0;
    }
    fuzz::require(text.size() > 4 && text.compare(0, 4, "kept") == 0, "the text was not appended");
    fuzz::require(text.size() >= 4 + 2 && text.compare(text.size() - 2, 2, "\r\n") == 0,
                  "the text does not end with CR LF");
    return 0;
}
