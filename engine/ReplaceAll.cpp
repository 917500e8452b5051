#include "ReplaceAll.h"

#include "AnsiCase.h"
#include "PairReplacer.h"

#include <algorithm>

namespace quillbox {

namespace {

// Letters, digits and "_" continue an identifier; so do bytes of 128 and above, the letters of 8-bit code
// pages and the parts of UTF-8 characters, so that a name is never cut in the middle of a word. Lowering
// keeps every byte on its side of this line, so it can be asked of a text or of its lowered copy alike.
bool isIdentifierByte(char c)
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
bool appendReplaced(std::string_view key, std::string_view newText, std::string_view text, std::string_view searched,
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

} // namespace

std::string ReplaceAll(std::string_view findText, std::string_view newText, std::string_view text,
                       bool matchCase, Match match)
{
    std::string result;
    const bool found = matchCase ? appendReplaced(findText, newText, text, text, result, {}, nullptr, match)
                                 : appendReplaced(ansiLower(findText), newText, text, ansiLower(text), result, {},
                                                  nullptr, match);
    return found ? result : std::string(text);
}

PairReplacer::PairReplacer(std::string_view findText, std::string_view newText, Match match)
    : key_(ansiLower(findText)), newText_(newText), loweredNewText_(ansiLower(newText)), match_(match)
{
}

bool PairReplacer::replaceIn(std::string& text)
{
    if (key_.empty() || key_.size() > text.size())
        return false;
    ansiLowerInto(text, lowered_);
    return replaceIn(text, lowered_);
}

bool PairReplacer::replaceIn(std::string& text, std::string& lowered)
{
    built_.clear();
    builtLowered_.clear();
    if (!appendReplaced(key_, newText_, text, lowered, built_, loweredNewText_, &builtLowered_, match_))
        return false;
    text.swap(built_);
    lowered.swap(builtLowered_);
    return true;
}

bool PairReplacer::replaceInto(std::string_view text, std::string& out, std::vector<std::size_t>& insertedAt,
                               std::span<const std::size_t> knownStarts, std::size_t knownBefore) const
{
    if (key_.empty() || key_.size() > text.size())
        return false;
    // The text is searched as it stands, letters folded as they are compared, so no lowered copy is made.
    std::size_t from = 0;
    bool found = false;
    auto known = knownStarts.begin();
    const auto findFrom = [&](std::size_t at) {
        if (at < knownBefore) {
            while (known != knownStarts.end() && *known < at)
                ++known;
            if (known != knownStarts.end())
                return *known;
            at = knownBefore;
        }
        return findFolded(key_, text, at);
    };
    forEachReplaced(key_.size(), newText_, text, match_, findFrom, [&](std::size_t at) {
        if (!found) {
            out.clear();
            insertedAt.clear();
            found = true;
        }
        out.append(text.substr(from, at - from));
        insertedAt.push_back(out.size());
        out.append(newText_);
        from = at + key_.size();
    });
    if (found)
        out.append(text.substr(from));
    return found;
}

} // namespace quillbox
