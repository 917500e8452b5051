#pragma once

#include "replace/LinePass.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbox {

// Whether a text is UTF-8: it starts with the UTF-8 byte order mark, or it holds bytes of 128 and above and all
// of them form valid UTF-8 characters. (A text of ASCII alone is swapped the same either way.)
bool isUtf8Text(std::string_view text);

// The line pass over the lines of a UTF-8 text. The 8-bit lowering folds bytes C0 to DE, which in UTF-8 are the
// first bytes of characters, and a source can match from or up to the middle of a character, so a swap could
// make invalid UTF-8 (the pair Ã=A inside ー). Here only A to Z are folded on lines with bytes of 128 and
// above, and a source is replaced only where it starts and ends on character boundaries; lines of ASCII alone
// go through the line pass as they would in any text, with the same result.
class Utf8LinePass {
public:
    Utf8LinePass(const Lines& srcNames, const Lines& dstNames, Match match = Match::Anywhere);
    // As LinePass::run: every pair in order over every line, and the number of lines changed; pass is the line
    // pass of the same pairs.
    std::size_t run(LinePass& pass, LineBuffer& lines);
    std::size_t run(LinePass& pass, Lines& lines);

private:
    // The line with every pair applied into out; false when no pair replaced anything.
    bool applyPairs(std::string_view line, std::string& out);

    std::vector<std::string> keys_;  // A to Z lowered
    std::vector<std::string> newTexts_;
    Match match_;
    bool halfMadePair_;
    std::string current_;
    std::string lowered_;
    std::string built_;
};

} // namespace quillbox

namespace quillbox {

// The line pass of a swap run over a text of either kind: the 8-bit one, or the UTF-8 one for a UTF-8 text.
class TextLinePass {
public:
    TextLinePass(const Lines& srcNames, const Lines& dstNames, Match match = Match::Anywhere)
        : pass_(srcNames, dstNames, match), utf8_(srcNames, dstNames, match)
    {
    }
    // Over the tables of the run (built from the same pairs), which passes on several threads share.
    TextLinePass(std::shared_ptr<const PairTables> tables, const Lines& srcNames, const Lines& dstNames,
                 Match match = Match::Anywhere)
        : pass_(std::move(tables)), utf8_(srcNames, dstNames, match)
    {
    }
    template <typename LineList>
    std::size_t run(LineList& lines, bool utf8Text)
    {
        return utf8Text ? utf8_.run(pass_, lines) : pass_.run(lines);
    }

private:
    LinePass pass_;
    Utf8LinePass utf8_;
};

} // namespace quillbox
