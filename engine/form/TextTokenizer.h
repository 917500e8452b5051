#pragma once

// The tokenizer of the text form: names, strings (with the letter of their code), numbers (with theirs) and
// single characters, with the line of each token for the reader's messages, and the line length limit checked
// ahead of the reader.
//
// The text is held whole, or read in chunks (base/ByteSource.h). Read in chunks, text_ is a window of the text
// that starts at base_; every line is at most maxTextLine bytes (a longer one fails as it is entered), so the
// window is made to hold the rest of the text or at least `lookahead` bytes from each line's start on, and no
// token, nor any look at the bytes after one, ever reaches its end. Bytes before the line at hand are let go,
// except those a Hold keeps (a string read again as units, a look a token ahead).

#include "base/ByteSource.h"
#include "base/Error.h"
#include "base/DecimalText.h"
#include "base/Utf16.h"
#include "form/ByteWords.h"
#include "form/FormStream.h"
#include "form/HexDigits.h"
#include "form/Keywords.h"
#include "form/NameClasses.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace quillbox::form {

enum class TokenKind { End, Name, String, Integer, Float, Char };

// Classes of the characters the tokenizer runs over, one look-up per character.
inline constexpr unsigned char blankInLine = 1;  // a blank that does not break the line
inline constexpr unsigned char endsQuotedRun = 2;
inline constexpr unsigned char digitClass = 4;
inline constexpr unsigned char floatClass = 8;  // digits, "+", "-", ".", "E" and "e"
inline constexpr auto charClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (unsigned c = 0; c < 256; ++c) {
        unsigned char k = 0;
        if (c >= 1 && c <= 32 && c != '\n' && c != '\r')
            k |= blankInLine;
        if (c == '\'' || c == '\r' || c == '\n' || c == 0)
            k |= endsQuotedRun;
        if (c >= '0' && c <= '9')
            k |= digitClass | floatClass;
        if (c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e')
            k |= floatClass;
        classes[c] = k;
    }
    return classes;
}();

inline bool hasClass(char c, unsigned char k)
{
    return (charClasses[static_cast<unsigned char>(c)] & k) != 0;
}

class TextTokenizer {
protected:
    explicit TextTokenizer(std::string_view text) : text_(text) {}
    explicit TextTokenizer(ChunkedInput& input) : input_(&input), ended_(false)
    {
        input.need(lookahead);
        text_ = input.held();
        base_ = input.offset();
        ended_ = input.ended();
    }

    // Bytes held from each line's start on (or the rest of the text): a line and what follows its end.
    static constexpr std::size_t lookahead = 2 * maxTextLine + 64;

    // The tokenizer's place, kept to look a token ahead and to read strings again as wide strings. Its offsets
    // count from the start of the text, so that it outlasts the window moving on.
    struct Place {
        std::uint64_t pos;
        int line;
        int tokenLine;
        std::uint64_t tokenStart;
        TokenKind kind;
        std::uint64_t tokenAt;
        std::size_t tokenSize;
        unsigned char notation;
    };

    Place place() const
    {
        const std::uint64_t tokenAt = token_.empty() ? base_ + pos_ : base_ + static_cast<std::size_t>(token_.data() - text_.data());
        return {base_ + pos_, line_, tokenLine_, base_ + tokenStart_, kind_, tokenAt, token_.size(), notation_};
    }
    // p's bytes are still held: a Hold from its tokenStart on has lasted since it was taken.
    void restore(const Place& p)
    {
        pos_ = static_cast<std::size_t>(p.pos - base_);
        line_ = p.line;
        tokenLine_ = p.tokenLine;
        tokenStart_ = static_cast<std::size_t>(p.tokenStart - base_);
        kind_ = p.kind;
        token_ = text_.substr(static_cast<std::size_t>(p.tokenAt - base_), p.tokenSize);
        notation_ = p.notation;
    }

    // While one lasts, the bytes from the start of the token at hand on stay held.
    class Hold {
    public:
        explicit Hold(TextTokenizer& t) : t_(t), outer_(t.heldFrom_)
        {
            t.heldFrom_ = std::min(outer_, t.base_ + t.tokenStart_);
        }
        ~Hold() { t_.heldFrom_ = outer_; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        TextTokenizer& t_;
        std::uint64_t outer_;
    };

    // Makes the window hold lookahead bytes from p on, or the rest of the text; p (an offset in the window) and
    // every offset kept in the window follow the bytes as they move.
    void holdAhead(std::size_t& p)
    {
        if (!ended_ && text_.size() - p < lookahead)
            readOn(p);
    }

    // p is not pos_ itself, which this moves too.
    void readOn(std::size_t& p)
    {
        const std::size_t keep = heldFrom_ < base_ + p ? static_cast<std::size_t>(heldFrom_ - base_) : p;
        const std::size_t tokenAt = token_.empty() ? 0 : static_cast<std::size_t>(token_.data() - text_.data());
        const bool tokenKept = !token_.empty() && tokenAt >= keep;
        input_->release(keep);
        // Bytes held for a long string make the window grow: twice at a time, so that it is not copied for each
        // line of the string.
        const std::size_t kept = text_.size() - keep;
        input_->need(std::max(kept + lookahead, 2 * kept));
        const auto moved = static_cast<std::size_t>(input_->offset() - base_);
        text_ = input_->held();
        base_ = input_->offset();
        ended_ = input_->ended();
        p -= moved;
        pos_ -= moved;
        tokenStart_ = tokenStart_ >= moved ? tokenStart_ - moved : 0;
        if (tokenKept) {
            token_ = text_.substr(tokenAt - moved, token_.size());
        } else {
            // Gone with the bytes before the line at hand: nothing looks at it again.
            token_ = {};
            kind_ = TokenKind::End;
        }
        clearedUpTo_ = clearedUpTo_ >= moved ? clearedUpTo_ - moved : 0;
        nextLfKnown_ = false;
    }

    // Reader messages name the line of the token at hand.
    [[noreturn]] void failOnLine(std::string_view pattern, std::string_view argument = {}) const
    {
        failAt(tokenLine_, pattern, argument);
    }

    [[noreturn]] static void failAt(int lineNumber, std::string_view pattern, std::string_view argument = {})
    {
        std::string message = formatMessage(pattern, argument);
        message += " on line ";
        appendDecimal(message, lineNumber);
        throw Error(message);
    }

    // From just after the root's "end": blanks and line breaks only, up to the end of the text. Its lines are not
    // read, so their length does not count.
    void refuseTextAfterRoot()
    {
        int line = line_;
        for (std::size_t p = pos_;; ++p) {
            holdAhead(p);
            if (p >= text_.size())
                return;
            const char c = text_[p];
            if (c == '\n' || (c == '\r' && (p + 1 == text_.size() || text_[p + 1] != '\n')))
                ++line;
            else if (!hasClass(c, blankInLine) && c != '\r')
                failAt(line, msg::textAfterRoot);
        }
    }

    // Called on entering each line (which ends at CR LF, LF or CR): the form designer's reader cannot hold a
    // longer line. Lines are cleared in bulk ahead of the reader, a window of the longest line at a time: every
    // line that starts at or before the last line feed of a window ends within it. Only a window without a line
    // feed needs the exact test, for which the next line feed is kept, so that a text broken by CRs alone is not
    // searched again for every line.
    // start (not pos_ itself) follows the window as it moves on.
    void checkLineLength(std::size_t& start)
    {
        holdAhead(start);
        if (start >= clearedUpTo_)
            checkLineLengthAhead(start);
    }

    void checkLineLengthAhead(std::size_t start)
    {
        clearLinesAhead(start);
        if (start < clearedUpTo_)
            return;
        if (!nextLfKnown_ || nextLf_ < start) {
            const void* lf = std::memchr(text_.data() + start, '\n', text_.size() - start);
            nextLf_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) : text_.size();
            nextLfKnown_ = true;
        }
        std::size_t length = nextLf_ - start;
        if (length > 0 && text_[start + length - 1] == '\r')
            --length;
        if (length > maxTextLine && !std::memchr(text_.data() + start, '\r', maxTextLine + 1))
            failAt(line_, msg::lineTooLong);
    }

    void clearLinesAhead(std::size_t start)
    {
        constexpr std::size_t ahead = 1 << 16;
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        std::size_t s = start;
        while (s - start < ahead) {
            if (size - s <= maxTextLine) {
                if (ended_)
                    s = size + 1;  // every line from s on ends by the end of the text
                break;
            }
            const std::size_t lf = lastLineFeed(data + s, maxTextLine + 1);
            if (lf == npos)
                break;
            s += lf + 1;
        }
        clearedUpTo_ = s;
    }

    static constexpr std::size_t npos = std::string_view::npos;

    // The offset of the last line feed among the n bytes at p.
    static std::size_t lastLineFeed(const char* p, std::size_t n)
    {
        std::size_t k = n;
        for (; k >= 8; k -= 8) {
            const std::uint64_t x = load8(p + k - 8) ^ (eachByte * '\n');
            const std::uint64_t low7 = eachByte * 0x7F;
            const std::uint64_t zero = ~(((x & low7) + low7) | x | low7);  // the high bit of each zero byte
            if (zero)
                return k - 8 + static_cast<std::size_t>((63 - std::countl_zero(zero)) / 8);
        }
        while (k-- > 0)
            if (p[k] == '\n')
                return k;
        return npos;
    }

    void skipBlanks()
    {
        const char* data = text_.data();
        std::size_t size = text_.size();
        std::size_t p = pos_;
        for (;;) {
            while (size - p >= 8 && load8(data + p) == eachByte * ' ')
                p += 8;
            while (p < size && hasClass(data[p], blankInLine))
                ++p;
            if (p == size)
                break;
            if (data[p] == '\r') {
                ++p;
                if (p < size && data[p] == '\n')
                    ++p;  // CR LF ends one line
            } else if (data[p] == '\n') {
                ++p;
            } else {
                break;
            }
            ++line_;
            pos_ = p;
            checkLineLength(p);
            data = text_.data();  // the window may have moved on
            size = text_.size();
        }
        pos_ = p;
    }

    bool nameStart(char c) const { return nameClasses_[static_cast<unsigned char>(c)] & nameStartClass; }
    bool nameChar(char c) const { return nameClasses_[static_cast<unsigned char>(c)] & nameCharClass; }

    static bool isStringStart(char c) { return c == '#' || c == '\''; }

    void next()
    {
        skipBlanks();
        tokenLine_ = line_;
        tokenStart_ = pos_;
        notation_ = 0;
        if (pos_ == text_.size() || text_[pos_] == '\0') {
            kind_ = TokenKind::End;
            token_ = {};
            return;
        }
        const char c = text_[pos_];
        if (nameStart(c)) {
            nameToken();
        } else if (isStringStart(c)) {
            stringToken();
        } else if (c == '$') {
            std::size_t p = pos_ + 1;
            while (p < text_.size() && hexValue(text_[p]) >= 0)
                ++p;
            kind_ = TokenKind::Integer;
            token_ = text_.substr(pos_, p - pos_);
            pos_ = p;
        } else if (c == '-' || isDigit(c)) {
            numberToken();
        } else {
            kind_ = TokenKind::Char;
            token_ = text_.substr(pos_++, 1);
        }
    }

    // A name, or the letter that names a string's code directly before it: L long, W wide, U UTF-8.
    void nameToken()
    {
        // The loop works on locals, as stores elsewhere could otherwise alias the members.
        const unsigned char* const classes = nameClasses_;
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        const std::size_t start = pos_;
        std::size_t p = pos_ + 1;
        while (p < size && (classes[static_cast<unsigned char>(data[p])] & nameCharClass))
            ++p;
        pos_ = p;
        if (pos_ == start + 1 && pos_ < size && isStringStart(data[pos_])) {
            if (const unsigned char code = stringNotationCode(data[start])) {
                notation_ = code;
                stringToken();
                return;
            }
        }
        kind_ = TokenKind::Name;
        token_ = text_.substr(start, pos_ - start);
        if (token_.size() > maxShortString)
            failOnLine(msg::nameTooLong);
    }

    // An integer or a float, with the letter that names its code directly after it: s single, c currency, d date,
    // r double.
    void numberToken()
    {
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        const std::size_t start = pos_;
        std::size_t p = pos_ + 1;
        while (p < size && hasClass(data[p], digitClass))
            ++p;
        kind_ = TokenKind::Integer;
        if (p < size && hasClass(data[p], floatClass)) {
            while (p < size && hasClass(data[p], floatClass))
                ++p;
            kind_ = TokenKind::Float;
        }
        if (p < size) {
            const unsigned char code = numberNotationCode(data[p]);
            if (code && (p + 1 == size || !nameChar(data[p + 1]))) {
                notation_ = code;
                kind_ = TokenKind::Float;
                ++p;
            }
        }
        pos_ = p;
        token_ = text_.substr(start, pos_ - start);
    }

    // A quoted run from just after its opening apostrophe; two apostrophes stand for one. Calls take(begin,
    // end) for each piece of the run's text.
    template <typename Take>
    void quotedRun(Take&& take)
    {
        for (;;) {
            const std::size_t runStart = pos_;
            const char* const data = text_.data();
            const std::size_t size = text_.size();
            std::size_t p = pos_;
            while (p < size && !hasClass(data[p], endsQuotedRun))
                ++p;
            pos_ = p;
            take(runStart, pos_);
            if (pos_ == text_.size() || text_[pos_] != '\'')
                failOnLine(msg::invalidStringConstant);
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\'') {
                take(pos_, pos_ + 1);
                ++pos_;
                continue;
            }
            return;
        }
    }

    // The number after a "#"; saturates far beyond any character code.
    std::uint32_t characterCode()
    {
        ++pos_;
        std::uint32_t code = 0;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            code = code * 10 + static_cast<std::uint32_t>(text_[pos_++] - '0');
            if (code > 0x10FFFF)
                code = 0x110000;
        }
        return code;
    }

    // A string token as bytes into string_; a character code beyond 255
    // sets wide_, and the whole string is then read again as units.
    void stringToken(bool joined = false)
    {
        kind_ = TokenKind::String;
        if (!joined) {
            string_.clear();
            wide_ = false;
        }
        for (;;) {
            if (pos_ < text_.size() && text_[pos_] == '#') {
                const std::uint32_t code = characterCode();
                wide_ = wide_ || code > 255;
                const char byte = static_cast<char>(code & 0xFFu);
                appendToString({&byte, 1});
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
                quotedRun([&](std::size_t b, std::size_t e) { appendToString(text_.substr(b, e - b)); });
            } else {
                break;
            }
        }
        token_ = text_.substr(tokenStart_, pos_ - tokenStart_);
    }

    // The same string token as UTF-16 units into units_.
    void wideStringToken()
    {
        for (;;) {
            if (pos_ < text_.size() && text_[pos_] == '#') {
                const std::uint32_t code = characterCode();
                if (code > 0x10FFFF)
                    failOnLine(msg::invalidStringConstant);
                appendUnitsOf(code, units_);
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
                quotedRun([&](std::size_t b, std::size_t e) {
                    const std::string_view run = text_.substr(b, e - b);
                    const std::size_t before = units_.size();
                    if (utf8_ && utf8ToUnits(run, units_))
                        return;
                    units_.resize(before);  // not UTF-8: a unit for each byte
                    for (const char c : run)
                        units_ += static_cast<char16_t>(static_cast<unsigned char>(c));
                });
            } else {
                break;
            }
        }
    }

    bool isChar(char c) const { return kind_ == TokenKind::Char && token_[0] == c; }
    bool isKeyword(std::string_view keyword) const
    {
        return kind_ == TokenKind::Name && form::isKeyword(token_, keyword);
    }

    void appendToString(std::string_view bytes) { string_ += bytes; }

    std::string_view text_;
    ChunkedInput* input_ = nullptr;  // where the rest of the text comes from, read in chunks
    bool ended_ = true;              // text_ holds all of the rest of the text
    std::uint64_t base_ = 0;         // the offset in the text of text_'s first byte
    std::uint64_t heldFrom_ = std::numeric_limits<std::uint64_t>::max();  // bytes from here on stay (Hold)
    std::size_t pos_ = 0;
    std::size_t nextLf_ = 0;
    bool nextLfKnown_ = false;
    std::size_t clearedUpTo_ = 0;  // every line that starts before it is short enough
    int line_ = 1;
    int tokenLine_ = 1;
    std::size_t tokenStart_ = 0;
    TokenKind kind_ = TokenKind::End;
    std::string_view token_;
    unsigned char notation_ = 0;  // the code a string or number token's letter names (L, W, U; s, c, d, r)
    bool utf8_ = false;
    const unsigned char* nameClasses_ = plainNameClasses.data();
    bool wide_ = false;     // a string token held a character code beyond 255
    std::string string_;    // the bytes of the string tokens being joined
    std::u16string units_;  // the same as units, where they are wide
};

} // namespace quillbox::form
