#include "form/FormFileHead.h"

#include "base/Error.h"
#include "form/FormStream.h"
#include "form/Conversions.h"
#include "form/Keywords.h"

#include <algorithm>

namespace quillbox {

namespace {

// The resource header holds a name of at most 75 bytes (the reader looks at its first 79 bytes), so it is at
// most 85 bytes long; the data size field counts 32 bits.
constexpr std::uint64_t largestBinaryForm = 85 + std::uint64_t{0xFFFFFFFFu};

} // namespace

std::string_view firstWordOfText(std::string_view bytes)
{
    constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(utf8ByteOrderMark))
        bytes.remove_prefix(utf8ByteOrderMark.size());
    std::size_t start = 0;
    while (start < bytes.size() && static_cast<unsigned char>(bytes[start] - 1) < 32)
        ++start;
    if (start == bytes.size() || !form::isNameStart(static_cast<unsigned char>(bytes[start])))
        return bytes.substr(start, 0);
    std::size_t end = start + 1;
    while (end < bytes.size() && form::isNameChar(static_cast<unsigned char>(bytes[end])))
        ++end;
    return bytes.substr(start, end - start);
}

bool isTextFormKeyword(std::string_view word)
{
    return form::isKeyword(word, "object") || form::isKeyword(word, "inherited") || form::isKeyword(word, "inline");
}

void checkFormFileHead(std::string_view head, std::uint64_t size)
{
    // As the binary reader sees it: bytes past the end read as 0.
    const auto at = [&](std::size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; };
    if (at(0) == 0xFF && at(1) == 10 && at(2) == 0) {
        if (size > largestBinaryForm)
            fail(msg::invalidStreamFormat);
        return;
    }
    const std::string_view word = firstWordOfText(head);
    if (isTextFormKeyword(word))
        return;
    // A head that ends in blanks or inside the first word leaves the file to be judged by its reader.
    const bool headCut = size > head.size();
    const bool wordReachesCut = word.data() + word.size() == head.data() + head.size();
    if (headCut && wordReachesCut) {
        for (const std::string_view keyword : {"object", "inherited", "inline"})
            if (word.size() < keyword.size() && form::isKeyword(word, keyword.substr(0, word.size())))
                return;
    }
    fail(msg::invalidStreamFormat);
}

} // namespace quillbox
