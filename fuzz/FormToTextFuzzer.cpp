// The binary form reader on arbitrary bytes: it either gives text or refuses with the system's own error,
// never crashes, reads out of bounds or allocates beyond what the input can justify. Given to a sink through a
// window of a few bytes, and read in chunks of a few bytes, each text is the very text made whole, and each
// refusal the same.

#include "base/Error.h"
#include "form/Conversions.h"
#include "FuzzCheck.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    using namespace quillbox;
    const std::string_view input = fuzz::bytesOf(data, size);
    std::string text = "kept";
    std::string refused;
    try {
        ConvertFormToText(input, text);
    } catch (const Error& e) {
        fuzz::require(text == "kept", "a refused form left output behind");
        refused = e.what();
    }
    setSinkWindowForTesting(1 + size % 61);
    for (const bool designer : {false, true}) {
        std::string whole;
        std::string wholeRefused;
        std::string made;
        std::string madeRefused;
        StringSink sink(made);
        try {
            if (designer)
                ConvertFormToDesignerText(input, whole, Notations::DesignersOwn);
            else
                whole = text.substr(4);
        } catch (const Error& e) {
            wholeRefused = e.what();
        }
        try {
            if (designer)
                ConvertFormToDesignerText(input, sink, Notations::DesignersOwn);
            else
                ConvertFormToText(input, sink);
        } catch (const Error& e) {
            madeRefused = e.what();
        }
        if (!designer)
            wholeRefused = refused;
        fuzz::require(madeRefused == wholeRefused, "a sink's conversion fails otherwise than the whole one", madeRefused);
        fuzz::require(!madeRefused.empty() || made == whole, "a sink's text differs from the whole text");

        MemorySource source(input);
        ChunkedInput chunks(source, 1 + size % 23);
        std::string fromChunks;
        std::string chunksRefused;
        StringSink chunkSink(fromChunks);
        try {
            if (designer)
                ConvertFormToDesignerText(chunks, chunkSink, Notations::DesignersOwn);
            else
                ConvertFormToText(chunks, chunkSink);
        } catch (const Error& e) {
            chunksRefused = e.what();
        }
        fuzz::require(chunksRefused == wholeRefused, "a conversion read in chunks fails otherwise than the whole one",
                      chunksRefused);
        fuzz::require(!chunksRefused.empty() || fromChunks == whole, "a text read in chunks differs from the whole text");
    }
    setSinkWindowForTesting(0);
    if (!refused.empty())
        return 0;
    fuzz::require(text.size() > 4 && text.compare(0, 4, "kept") == 0, "the text was not appended");
    fuzz::require(text.size() >= 4 + 2 && text.compare(text.size() - 2, 2, "\r\n") == 0,
                  "the text does not end with CR LF");
    return 0;
}
