// The text reader on arbitrary text: it either gives a form file or refuses with the system's own error, and
// checking the text (the reader that builds nothing) accepts it or refuses it with the very same message.
// Given to a sink through a window of a few bytes, the form is the very form made whole, and a refusal the same;
// so too read in chunks of a few bytes.

#include "base/ByteSource.h"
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
    std::string made;
    std::string madeRefused;
    setSinkWindowForTesting(1 + size % 61);
    try {
        StringSink sink(made);
        ConvertTextToForm(input, sink);
    } catch (const Error& e) {
        madeRefused = e.what();
    }
    setSinkWindowForTesting(0);
    std::string chunked;
    std::string chunkedRefused;
    try {
        MemorySource source(input);
        ChunkedInput text(source, 1 + size % 13);
        StringSink sink(chunked);
        ConvertTextToForm(text, sink);
    } catch (const Error& e) {
        chunkedRefused = e.what();
    }
    // What went to the sink before a failure is dropped by the caller, so only a form made whole is compared.
    fuzz::require(chunkedRefused == madeRefused && (!madeRefused.empty() || chunked == made),
                  "the text read in chunks converts otherwise", chunkedRefused);
    std::string form = "kept";
    try {
        ConvertTextToForm(input, form);
    } catch (const Error& e) {
        fuzz::require(madeRefused == e.what(), "a sink's conversion fails otherwise than the whole one", madeRefused);
        fuzz::require(form == "kept", "a refused text left output behind");
        fuzz::require(checked == e.what(), "checking the text does not refuse it as converting it does", checked);
        return 0;
    }
    fuzz::require(checked.empty(), "checking the text refuses what converting it accepts", checked);
    fuzz::require(madeRefused.empty() && made == form.substr(4), "a sink's form differs from the whole form", madeRefused);
    fuzz::require(form.size() > 4 + 3 && form.compare(4, 3, "\xFF\x0A\x00", 3) == 0,
                  "the form file does not start with its resource header");
    return 0;
}
