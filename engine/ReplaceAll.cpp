#include "ReplaceAll.h"

#include "AnsiCase.h"
#include "PairReplacer.h"

namespace quillbox {

namespace {

// Letters, digits and "_" continue an identifier; so do bytes of 128 and above, the letters of 8-bit code
// pages and the parts of UTF-8 characters, so that a name is never cut in the middle of a word.
bool isIdentifierByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_'
        || byte >= 0x80;
}

// Appends to out the text with each key found in searched replaced; searched is text itself or its lowered
// copy, which has the same positions. Resuming after each found key in the source text is resuming after
// the inserted text in the result, so inserted text is never searched again. With outSearched, the same
// result is built from searched and searchedNewText alongside. Returns false, with nothing appended, when the
// key does not occur.
bool appendReplaced(std::string_view key, std::string_view newText, std::string_view text, std::string_view searched,
                    std::string& out, std::string_view searchedNewText = {}, std::string* outSearched = nullptr,
                    Match match = Match::Anywhere)
{
    if (key.empty() || key.size() > text.size())
        return false;
    // A whole word is judged by its neighbours in the text as it stands at that point of the scan: just after a
    // replacement that is the end of the inserted text.
    std::size_t replacedUpTo = std::string_view::npos;
    const auto standsAlone = [&](std::size_t at) {
        const bool joinedBefore = at == replacedUpTo ? !newText.empty() && isIdentifierByte(newText.back())
                                                     : at > 0 && isIdentifierByte(searched[at - 1]);
        const std::size_t end = at + key.size();
        return !joinedBefore && !(end < searched.size() && isIdentifierByte(searched[end]));
    };
    const auto next = [&](std::size_t from) {
        std::size_t at = searched.find(key, from);
        if (match == Match::WholeWord) {
            while (at != std::string_view::npos && !standsAlone(at))
                at = searched.find(key, at + 1);
        }
        return at;
    };
    std::size_t at = next(0);
    if (at == std::string_view::npos)
        return false;
    const std::size_t growth = newText.size() > key.size() ? newText.size() - key.size() : 0;
    out.reserve(out.size() + text.size() + growth);
    if (outSearched)
        outSearched->reserve(outSearched->size() + text.size() + growth);
    std::size_t from = 0;
    while (at != std::string_view::npos) {
        out.append(text.substr(from, at - from)).append(newText);
        if (outSearched)
            outSearched->append(searched.substr(from, at - from)).append(searchedNewText);
        from = at + key.size();
        replacedUpTo = from;
        at = next(from);
    }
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

} // namespace quillbox
