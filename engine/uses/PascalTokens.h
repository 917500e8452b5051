#pragma once

// The tokens of Pascal source text, as far as reading uses clauses needs them: identifiers, strings, numbers,
// symbols, comments and compiler directives, with where each stands.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbox::pascal {

enum class TokenKind : unsigned char { Identifier, String, Number, Symbol, Comment, LineComment, Directive, End };

// What a compiler directive does to conditional compilation.
enum class DirectiveKind : unsigned char { Other, Opens, Else, Closes, Include };

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t begin = 0;
    std::size_t end = 0;
    DirectiveKind directive = DirectiveKind::Other;
    bool unterminated = false;  // a comment, directive or string that runs to the end of its text or line
};

// Reads tokens one after another from text. Bytes of 128 and above count as letters of identifiers, as in
// the identifiers of later compilers; "&" before a reserved word is a symbol of its own.
class Tokenizer {
public:
    // A UTF-8 byte order mark in front of the text is no token.
    explicit Tokenizer(std::string_view text) : text_(text), at_(text.starts_with("\xEF\xBB\xBF") ? 3 : 0) {}
    Token next();
    std::string_view text() const { return text_; }

private:
    Token stringFrom(std::size_t begin);
    bool skipQuotedPart();
    Token directiveOrComment(std::size_t begin, std::size_t bodyBegin, std::size_t end, bool unterminated);
    std::string_view text_;
    std::size_t at_;
};

// The identifier's text lowered (ASCII letters only: Pascal ignores the case of those).
std::string loweredWord(std::string_view word);

} // namespace quillbox::pascal
