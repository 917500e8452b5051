#pragma once

// The scan that both the replace-all routine and the pair replacer run: where a key counts, and the text built
// with each counted occurrence replaced.

#include "replace/ReplaceAll.h"

#include <string>
#include <string_view>

namespace quillbox::replace_scan {

// Letters, digits and "_" continue an identifier; so do bytes of 128 and above, the letters of 8-bit code
// pages and the parts of UTF-8 characters, so that a name is never cut in the middle of a word. Lowering
// keeps every byte on its side of this line, so it can be asked of a text or of its lowered copy alike.
inline bool isIdentifierByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_'
        || byte >= 0x80;
}

// Calls replace(at) for every occurrence that is replaced, left to right, in searched (a text or its lowered
// copy, which has the same positions). findFrom(from) gives where the key next stands at or after from (npos
// when nowhere). Resuming after each found key in the source text is resuming after the inserted text in the
// result, so inserted text is never searched again.
template <typename FindFrom, typename Replace>
void forEachReplaced(std::size_t keySize, std::string_view newText, std::string_view searched, Match match,
                     FindFrom findFrom, Replace replace)
{
    // A whole word is judged by its neighbours in the text as it stands at that point of the scan: just after a
    // replacement that is the end of the inserted text.
    std::size_t replacedUpTo = std::string_view::npos;
    const auto standsAlone = [&](std::size_t at) {
        const bool joinedBefore = at == replacedUpTo ? !newText.empty() && isIdentifierByte(newText.back())
                                                     : at > 0 && isIdentifierByte(searched[at - 1]);
        const std::size_t end = at + keySize;
        return !joinedBefore && !(end < searched.size() && isIdentifierByte(searched[end]));
    };
    const auto next = [&](std::size_t from) {
        std::size_t at = findFrom(from);
        if (match == Match::WholeWord) {
            while (at != std::string_view::npos && !standsAlone(at))
                at = findFrom(at + 1);
        }
        return at;
    };
    for (std::size_t at = next(0); at != std::string_view::npos; at = next(replacedUpTo)) {
        replace(at);
        replacedUpTo = at + keySize;
    }
}

// Appends to out the text with each key found in searched replaced; searched is text itself or its lowered
// copy. With outSearched, the same result is built from searched and searchedNewText alongside. Returns false,
// with nothing appended, when the key does not occur.
inline bool appendReplaced(std::string_view key, std::string_view newText, std::string_view text, std::string_view searched,
                    std::string& out, std::string_view searchedNewText = {}, std::string* outSearched = nullptr,
                    Match match = Match::Anywhere)
{
    if (key.empty() || key.size() > text.size())
        return false;
    std::size_t from = 0;
    bool found = false;
    const auto findFrom = [&](std::size_t at) { return searched.find(key, at); };
    forEachReplaced(key.size(), newText, searched, match, findFrom, [&](std::size_t at) {
        if (!found) {
            const std::size_t growth = newText.size() > key.size() ? newText.size() - key.size() : 0;
            out.reserve(out.size() + text.size() + growth);
            if (outSearched)
                outSearched->reserve(outSearched->size() + text.size() + growth);
            found = true;
        }
        out.append(text.substr(from, at - from)).append(newText);
        if (outSearched)
            outSearched->append(searched.substr(from, at - from)).append(searchedNewText);
        from = at + key.size();
    });
    if (!found)
        return false;
    out.append(text.substr(from));
    if (outSearched)
        outSearched->append(searched.substr(from));
    return true;
}

} // namespace quillbox::replace_scan
