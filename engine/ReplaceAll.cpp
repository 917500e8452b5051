#include "ReplaceAll.h"

#include "AnsiCase.h"
#include "PairReplacer.h"

namespace quillbox {

namespace {

// Appends to out the text with each key found in searched replaced; searched is text itself or its lowered
// copy, which has the same positions. Resuming after each found key in the source text is resuming after
// the inserted text in the result, so inserted text is never searched again. With outSearched, the same
// result is built from searched and searchedNewText alongside. Returns false, with nothing appended, when the
// key does not occur.
bool appendReplaced(std::string_view key, std::string_view newText, std::string_view text, std::string_view searched,
                    std::string& out, std::string_view searchedNewText = {}, std::string* outSearched = nullptr)
{
    if (key.empty() || key.size() > text.size())
        return false;
    std::size_t at = searched.find(key);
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
        at = searched.find(key, from);
    }
    out.append(text.substr(from));
    if (outSearched)
        outSearched->append(searched.substr(from));
    return true;
}

} // namespace

std::string ReplaceAll(std::string_view findText, std::string_view newText, std::string_view text,
                       bool matchCase)
{
    std::string result;
    const bool found = matchCase ? appendReplaced(findText, newText, text, text, result)
                                 : appendReplaced(ansiLower(findText), newText, text, ansiLower(text), result);
    return found ? result : std::string(text);
}

PairReplacer::PairReplacer(std::string_view findText, std::string_view newText)
    : key_(ansiLower(findText)), newText_(newText), loweredNewText_(ansiLower(newText))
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
    if (!appendReplaced(key_, newText_, text, lowered, built_, loweredNewText_, &builtLowered_))
        return false;
    text.swap(built_);
    lowered.swap(builtLowered_);
    return true;
}

} // namespace quillbox
