#include "FormFileHead.h"

#include "Error.h"
#include "FileIo.h"
#include "FormText.h"

#include <algorithm>

namespace quillbox {

namespace {

// The resource header holds a name of at most 75 bytes (the reader looks at its first 79 bytes), so it is at
// most 85 bytes long; the data size field counts 32 bits.
constexpr std::uint64_t largestBinaryForm = 85 + std::uint64_t{0xFFFFFFFFu};

// Whether text starts with lowerWord, letters compared in any case; a text that ends before the word does, when
// more of the file follows (headCut), may still be the word.
bool startsWithWord(std::string_view text, std::string_view lowerWord, bool headCut)
{
    const std::size_t n = std::min(text.size(), lowerWord.size());
    for (std::size_t k = 0; k < n; ++k) {
        const char c = text[k];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowerWord[k])
            return false;
    }
    return n == lowerWord.size() || headCut;
}

} // namespace

void checkFormFileHead(std::string_view head, std::uint64_t size)
{
    // As the binary reader sees it: bytes past the end read as 0.
    const auto at = [&](std::size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; };
    if (at(0) == 0xFF && at(1) == 10 && at(2) == 0) {
        if (size > largestBinaryForm)
            fail(msg::invalidStreamFormat);
        return;
    }
    std::string_view text = head;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const auto first = text.find_first_not_of(std::string_view("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C"
                                                                "\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18"
                                                                "\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20"));
    // Blanks up to the end of the head leave the file to be judged by its reader.
    if (first == std::string_view::npos && size > head.size())
        return;
    if (first != std::string_view::npos) {
        text.remove_prefix(first);
        const bool headCut = size > head.size();
        for (const std::string_view word : {"object", "inherited", "inline"})
            if (startsWithWord(text, word, headCut))
                return;
    }
    fail(msg::invalidStreamFormat);
}

std::string readFormFile(const std::string& path)
{
    return readFileForUpdate(path, checkFormFileHead);
}

} // namespace quillbox
