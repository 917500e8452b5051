// The Lazarus resource codec on arbitrary bytes. Every LazarusResources.Add call read from a text has its literal
// where it says, which decodes to the data read; any bytes written as a literal, in the layout read from the
// text or in the first literal's, decode to the same bytes and are written the same way again in the layout read
// back from them.

#include "FuzzCheck.h"
#include "units/LazarusResources.h"

#include <string>

namespace {

void requireRoundTrip(std::string_view bytes, const quillbox::LiteralLayout& layout)
{
    using namespace quillbox;
    const std::string literal = encodePascalLiteral(bytes, layout);
    fuzz::require(decodePascalLiteral(literal) == std::string(bytes), "a literal does not decode to its bytes", literal);
    const std::string text = std::string(layout.firstColumn, ' ') + literal;
    const LiteralLayout read = literalLayoutOf(text, layout.firstColumn, text.size());
    fuzz::require(encodePascalLiteral(bytes, read) == literal, "a literal is not written again in its own layout",
                  literal);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    using namespace quillbox;
    const std::string_view input = fuzz::bytesOf(data, size);
    static_cast<void>(resourceIncludesOf(input));
    if (const auto bytes = decodePascalLiteral(input))
        requireRoundTrip(*bytes, LiteralLayout{});
    const auto resources = lazarusResourcesOf(input);
    if (!resources)
        return 0;
    for (const LazarusResource& resource : *resources) {
        fuzz::require(resource.literalBegin < resource.literalEnd && resource.literalEnd <= input.size(),
                      "a literal stands outside the text");
        fuzz::require(decodePascalLiteral(input.substr(resource.literalBegin,
                                                       resource.literalEnd - resource.literalBegin))
                          == resource.data,
                      "a literal does not decode to its resource's data");
        LiteralLayout layout = literalLayoutOf(input, resource.literalBegin, resource.literalEnd);
        // A layout whose breaks are no line breaks (a text without any) is none this code writes.
        if (layout.indent.find_first_not_of(" \t") == std::string::npos)
            requireRoundTrip(resource.data, layout);
    }
    requireRoundTrip(input, LiteralLayout{});
    return 0;
}
