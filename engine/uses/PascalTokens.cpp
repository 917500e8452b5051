/*
 * Cuts Pascal source into tokens, one for each call of next(), which skips blanks, picks the
 * token's kind from its first one or two characters and moves at_ past it. Comments, directives
 * and strings go through helpers that also report a missing close. Tokens carry only offsets into
 * the text, so a caller cuts the words out itself. No nesting is tracked here: a directive is just
 * labelled with its effect on conditional blocks, and the caller keeps the depth.
 */
#include "uses/PascalTokens.h"

namespace quillbox::pascal {

namespace {

bool isIdentifierStart(unsigned char c)
{
    // Setting bit 0x20 folds 'A' (0x41) onto 'a' (0x61), so one range test covers both cases.
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c >= 0x80;
}

bool isIdentifierPart(unsigned char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

DirectiveKind directiveKindOf(std::string_view body)
{
    // The word ends at the first byte that cannot be in an identifier, so the closing "}" or "*)"
    // still in body does no harm: "IFDEF X}" gives "ifdef".
    std::size_t end = 0;
    while (end < body.size() && isIdentifierPart(static_cast<unsigned char>(body[end])))
        ++end;
    const std::string name = loweredWord(body.substr(0, end));
    if (name == "if" || name == "ifdef" || name == "ifndef" || name == "ifopt")
        return DirectiveKind::Opens;
    if (name == "else" || name == "elseif")
        return DirectiveKind::Else;
    if (name == "endif" || name == "ifend")
        return DirectiveKind::Closes;
    if (name == "i" || name == "include")
        return DirectiveKind::Include;
    return DirectiveKind::Other;
}

} // namespace

std::string loweredWord(std::string_view word)
{
    std::string lowered(word);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return lowered;
}

Token Tokenizer::directiveOrComment(std::size_t begin, std::size_t bodyBegin, std::size_t end, bool unterminated)
{
    Token token{TokenKind::Comment, begin, end};
    token.unterminated = unterminated;
    // The bound check matters where the opening "{" or "(*" is the last thing in the text and no
    // body follows.
    if (bodyBegin < text_.size() && text_[bodyBegin] == '$') {
        token.kind = TokenKind::Directive;
        token.directive = directiveKindOf(text_.substr(bodyBegin + 1, end - bodyBegin - 1));
    }
    return token;
}

// A string: quoted parts ('' inside them a quote) and #nn characters, one after another.
Token Tokenizer::stringFrom(std::size_t begin)
{
    const std::size_t size = text_.size();
    bool unterminated = false;
    while (at_ < size && (text_[at_] == '\'' || text_[at_] == '#')) {
        if (text_[at_] == '#') {
            ++at_;
            // Letters and "$" are taken too, so that hexadecimal codes such as #$0D stay in the
            // string.
            while (at_ < size && (isIdentifierPart(static_cast<unsigned char>(text_[at_])) || text_[at_] == '$'))
                ++at_;
            continue;
        }
        if (!skipQuotedPart()) {
            // at_ stays on the line break, so an unclosed quote costs the rest of its line only
            // and reading resumes on the next.
            unterminated = true;
            break;
        }
    }
    Token token{TokenKind::String, begin, at_};
    token.unterminated = unterminated;
    return token;
}

// Past one quoted part from its opening quote; false where the line or the text ends first.
bool Tokenizer::skipQuotedPart()
{
    const std::size_t size = text_.size();
    ++at_;
    for (;;) {
        if (at_ >= size || text_[at_] == '\n' || text_[at_] == '\r')
            return false;
        if (text_[at_] == '\'') {
            ++at_;
            // A second quote right after the first stands for a quote character: in 'it''s' the
            // pair is stepped over and the part ends at the last quote.
            if (at_ >= size || text_[at_] != '\'')
                return true;
        }
        ++at_;
    }
}

Token Tokenizer::next()
{
    const std::size_t size = text_.size();
    while (at_ < size && static_cast<unsigned char>(text_[at_]) <= ' ')
        ++at_;
    const std::size_t begin = at_;
    // at_ stays at the end, so further calls keep returning End.
    if (begin >= size)
        return {TokenKind::End, size, size};
    const auto c = static_cast<unsigned char>(text_[begin]);
    const auto following = [&](std::size_t k) { return k < size ? text_[k] : '\0'; };
    if (c == '/' && following(begin + 1) == '/') {
        at_ = std::min(text_.find_first_of("\r\n", begin), size);
        return {TokenKind::LineComment, begin, at_};
    }
    if (c == '{') {
        const auto close = text_.find('}', begin + 1);
        at_ = close == std::string_view::npos ? size : close + 1;
        return directiveOrComment(begin, begin + 1, at_, close == std::string_view::npos);
    }
    if (c == '(' && following(begin + 1) == '*') {
        // The search starts after the "(*", so the star of "(*)" cannot also close it.
        const auto close = text_.find("*)", begin + 2);
        at_ = close == std::string_view::npos ? size : close + 2;
        return directiveOrComment(begin, begin + 2, at_, close == std::string_view::npos);
    }
    if (c == '\'' || c == '#')
        return stringFrom(begin);
    if (isIdentifierStart(c)) {
        while (at_ < size && isIdentifierPart(static_cast<unsigned char>(text_[at_])))
            ++at_;
        return {TokenKind::Identifier, begin, at_};
    }
    if ((c >= '0' && c <= '9') || c == '$') {
        ++at_;
        while (at_ < size && isIdentifierPart(static_cast<unsigned char>(text_[at_])))
            ++at_;
        return {TokenKind::Number, begin, at_};
    }
    // A symbol is one byte, so ":=" comes as two tokens; this step also guarantees that each call
    // before the end moves forward.
    ++at_;
    return {TokenKind::Symbol, begin, at_};
}

} // namespace quillbox::pascal
