// Text form to binary form file: tokenizer and parser in one pass, writing the stream as it reads.

#include "ExtendedFloat.h"
#include "FormStream.h"
#include "FormText.h"
#include "SameName.h"

#include <array>
#include <cstring>

namespace quillbox {

namespace {

using namespace form;

// End stands for the end of the text and for a NUL byte alike; Char is any single byte that starts
// none of the other kinds, such as "=", "[" or "}".
enum class TokenKind { End, Name, String, Integer, Float, Char };

// Gives -1 for anything that is not a hex digit, so callers test the result with >= 0; "C" gives
// 12.
constexpr signed char hexDigitValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<signed char>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<signed char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<signed char>(c - 'a' + 10);
    return -1;
}

// Binary blocks are most of a large form's text: one look-up per digit instead of three comparisons.
constexpr auto hexValues = [] {
    std::array<signed char, 256> values{};
    for (unsigned c = 0; c < 256; ++c)
        values[c] = hexDigitValue(c);
    return values;
}();

signed char hexValue(char c)
{
    // Plain char may be signed, so without the cast a byte of 128 or above could index before the
    // table.
    return hexValues[static_cast<unsigned char>(c)];
}

bool isBlank(char c)
{
    // NUL is left out on purpose of the range: next() has to see it, because it ends the text.
    // Bytes of 128 and above are not blank whether char is signed or not.
    return c >= 1 && c <= 32;
}

// Messages quote at most a token's first 255 characters.
std::string_view quoted(std::string_view token)
{
    return token.substr(0, maxShortString);
}

// Relies on next() for the token's shape: "$" with hex digits, or an optional "-" with decimal
// digits. Hex covers all 32 bits and is reinterpreted as signed, so "$FFFFFFFF" gives -1; decimals
// must lie in -2147483648..2147483647.
std::int32_t integerValue(std::string_view token)
{
    std::uint64_t value = 0;
    bool valid = token.size() <= maxShortString;
    if (token[0] == '$') {
        valid = valid && token.size() > 1;
        for (std::size_t k = 1; valid && k < token.size(); ++k) {
            value = value * 16 + static_cast<std::uint64_t>(hexValue(token[k]));
            // Checked after each digit, so value is at most 32 bits wide before the next
            // multiplication and the 64-bit sum cannot wrap.
            valid = value <= 0xFFFFFFFFu;
        }
        if (!valid)
            fail(msg::invalidInteger, quoted(token));
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    const bool negative = token[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    // A lone "-" reaches here as an Integer token and is refused, as a lone "$" is above.
    valid = valid && token.size() > first;
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (std::size_t k = first; valid && k < token.size(); ++k) {
        value = value * 10 + static_cast<std::uint64_t>(token[k] - '0');
        valid = value <= limit;
    }
    if (!valid)
        fail(msg::invalidInteger, quoted(token));
    // Negated in 64 bits because 2147483648, the magnitude of the lowest value, does not fit a
    // 32-bit int.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value)) : static_cast<std::int32_t>(value);
}

// Recursive descent with one token at hand. Each parsing method starts on its first token and
// leaves the token after its last one at hand; the exceptions are binary(), which stops just
// behind the "}", and the root object. Errors are thrown, so out_ may hold a partial stream when
// one leaves run().
class TextReader {
public:
    TextReader(std::string_view text, std::string& out) : text_(text), out_(out) {}

    void run()
    {
        // skipBlanks() checks a line only when it passes the LF before it, so the first line needs
        // a check of its own.
        checkLineLength(0);
        next();
        object(true);
    }

private:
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

    // Called on entering each line: the form designer's reader cannot hold a longer line.
    void checkLineLength(std::size_t start)
    {
        // The length counts neither the LF nor a CR just before it. A failure names line_, not
        // tokenLine_, since no token of the new line has been read yet.
        const void* lf = std::memchr(text_.data() + start, '\n', text_.size() - start);
        std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) - start
                                : text_.size() - start;
        if (length > 0 && text_[start + length - 1] == '\r')
            --length;
        if (length > maxTextLine)
            failAt(line_, msg::lineTooLong);
    }

    void skipBlanks()
    {
        // The one place where an LF is consumed, and so where lines are counted: a quoted string
        // cannot contain a line break, and binary() skips its blanks here too.
        while (pos_ < text_.size() && isBlank(text_[pos_])) {
            if (text_[pos_++] == '\n') {
                ++line_;
                checkLineLength(pos_);
            }
        }
    }

    void next()
    {
        skipBlanks();
        tokenLine_ = line_;
        const std::size_t start = pos_;
        // pos_ stays where it is, so further calls keep giving End; whatever follows a NUL byte is
        // not read.
        if (pos_ == text_.size() || text_[pos_] == '\0') {
            kind_ = TokenKind::End;
            token_ = {};
            return;
        }
        const char c = text_[pos_];
        if (isNameStart(static_cast<unsigned char>(c))) {
            ++pos_;
            while (pos_ < text_.size() && isNameChar(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            kind_ = TokenKind::Name;
            token_ = text_.substr(start, pos_ - start);
            if (token_.size() > maxShortString)
                failOnLine(msg::nameTooLong);
        } else if (c == '#' || c == '\'') {
            stringToken();
        } else if (c == '$') {
            ++pos_;
            while (pos_ < text_.size() && hexValue(text_[pos_]) >= 0)
                ++pos_;
            kind_ = TokenKind::Integer;
            token_ = text_.substr(start, pos_ - start);
        } else if (c == '-' || isDigit(c)) {
            ++pos_;
            while (pos_ < text_.size() && isDigit(text_[pos_]))
                ++pos_;
            // Stays an Integer unless a float character follows the leading digits: "15" is an
            // Integer, "1.5" and "1E5" are Floats. The float run is taken loosely, so "1-2" is one
            // Float token too, and parseExtended() decides whether it is a number.
            kind_ = TokenKind::Integer;
            const auto floatChar = [](char d) {
                return isDigit(d) || d == '+' || d == '-' || d == '.' || d == 'E' || d == 'e';
            };
            if (pos_ < text_.size() && floatChar(text_[pos_])) {
                while (pos_ < text_.size() && floatChar(text_[pos_]))
                    ++pos_;
                kind_ = TokenKind::Float;
            }
            token_ = text_.substr(start, pos_ - start);
        } else {
            ++pos_;
            kind_ = TokenKind::Char;
            token_ = text_.substr(start, 1);
        }
    }

    // Joins adjacent quoted parts and # codes into string_: 'It''s'#13#10 gives It's followed by
    // CR and LF. token_ is not set here, so a string's value must be taken from string_.
    void stringToken()
    {
        string_.clear();
        for (;;) {
            if (pos_ < text_.size() && text_[pos_] == '#') {
                ++pos_;
                unsigned code = 0;
                // Reducing at every digit gives the same remainder as reducing at the end and
                // keeps code from overflowing: #300 gives 44. A "#" without digits gives a zero
                // byte.
                while (pos_ < text_.size() && isDigit(text_[pos_]))
                    code = (code * 10 + static_cast<unsigned>(text_[pos_++] - '0')) % 256;
                string_ += static_cast<char>(code);
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    const std::size_t runStart = pos_;
                    while (pos_ < text_.size() && text_[pos_] != '\'' && text_[pos_] != '\r' && text_[pos_] != '\n'
                           && text_[pos_] != '\0')
                        ++pos_;
                    string_.append(text_, runStart, pos_ - runStart);
                    // The run also stops at CR, LF, NUL and the end of the text; a constant must
                    // be closed on the line where it was opened.
                    if (pos_ == text_.size() || text_[pos_] != '\'')
                        failOnLine(msg::invalidStringConstant);
                    ++pos_;
                    if (pos_ < text_.size() && text_[pos_] == '\'') {
                        string_ += '\'';
                        ++pos_;
                        continue;
                    }
                    break;
                }
            } else {
                break;
            }
        }
        kind_ = TokenKind::String;
        if (string_.size() > maxShortString)
            failOnLine(msg::stringTooLong);
    }

    bool isChar(char c) const { return kind_ == TokenKind::Char && token_[0] == c; }
    bool isKeyword(std::string_view keyword) const
    {
        return kind_ == TokenKind::Name && isSameName(token_, keyword);
    }

    // Objects and lists share one depth count, which bounds the recursion of object(), value() and
    // list(). Each of them lowers it again at its end; a failure need not, as it abandons the
    // reader.
    void enter()
    {
        if (++depth_ > maxNesting)
            failOnLine(msg::nestedTooDeeply);
    }

    // The length goes into one byte, so s must not exceed 255 bytes. Callers pass only names,
    // path_ and string_, whose lengths were checked as they were read. An empty s is a single zero
    // byte.
    void appendShortString(std::string_view s)
    {
        out_ += static_cast<char>(s.size());
        out_ += s;
    }

    void object(bool root)
    {
        enter();
        if (!isKeyword("object"))
            failOnLine(msg::objectExpected, "OBJECT");
        next();
        if (kind_ != TokenKind::Name)
            failOnLine(msg::identifierExpected);
        std::string_view name;
        // Taken for the class until a ":" shows that it was the object's name: "object Form1:
        // TForm1" has both, "object TForm1" leaves name empty. Both views point into text_, so
        // they outlive the calls to next().
        std::string_view className = token_;
        next();
        if (isChar(':')) {
            next();
            if (kind_ != TokenKind::Name)
                failOnLine(msg::identifierExpected);
            name = className;
            className = token_;
            next();
        }
        std::size_t sizeField = 0;
        std::size_t streamStart = 0;
        if (root) {
            // The size is not known until the whole stream is written, so its place is remembered
            // and patched at the end. It counts from streamStart, without the resource header.
            sizeField = appendResourceHeader(out_, className);
            streamStart = out_.size();
            out_ += signature;
        }
        appendShortString(className);
        appendShortString(name);
        // The end of the text is no keyword, so property() fails on it and the loop cannot run on.
        // Once a child object has been read, only more children or "end" are accepted.
        while (!isKeyword("end") && !isKeyword("object"))
            property();
        // A zero byte ends the properties, and another below ends the children; neither can be
        // mistaken for an entry, because property and class names are never empty.
        out_ += '\0';
        while (!isKeyword("end")) {
            if (!isKeyword("object"))
                failOnLine(msg::objectExpected, "OBJECT");
            object(false);
        }
        out_ += '\0';
        --depth_;
        if (root)
            patchResourceHeader(out_, sizeField, out_.size() - streamStart);  // the rest of the text is not read
        else
            next();
    }

    // From the name token at hand: names joined by dots, into path_.
    void dottedName()
    {
        path_.assign(token_);
        next();
        while (isChar('.')) {
            next();
            if (kind_ != TokenKind::Name)
                failOnLine(msg::identifierExpected);
            path_ += '.';
            path_ += token_;
            next();
        }
        // Each part was held to the limit by next(), but the joined path can still exceed it.
        if (path_.size() > maxShortString)
            failOnLine(msg::nameTooLong);
    }

    void property()
    {
        if (kind_ != TokenKind::Name)
            failOnLine(msg::identifierExpected);
        dottedName();
        // Written before value() is called, because an identifier value reuses path_.
        appendShortString(path_);
        if (!isChar('='))
            failOnLine(msg::charExpected, "=");
        next();
        value();
    }

    void value()
    {
        switch (kind_) {
        case TokenKind::Name:
            // Compared exactly, unlike the keywords, which go through isSameName(): "false" in
            // another letter case is stored as an identifier.
            if (token_ == "False") {
                out_ += static_cast<char>(codeFalse);
                next();
            } else if (token_ == "True") {
                out_ += static_cast<char>(codeTrue);
                next();
            } else {
                identifier();
            }
            return;
        case TokenKind::String:
            out_ += static_cast<char>(codeString);
            appendShortString(string_);
            next();
            return;
        case TokenKind::Integer:
            appendInteger(out_, integerValue(token_));
            next();
            return;
        case TokenKind::Float:
            floatValue();
            next();
            return;
        case TokenKind::Char:
            if (isChar('[')) {
                set();
                return;
            }
            if (isChar('(')) {
                list();
                return;
            }
            if (isChar('{')) {
                // The token at hand is still the "{" when binary() returns, so the next one is
                // fetched here; set() and list() do that themselves.
                binary();
                next();
                return;
            }
            break;
        case TokenKind::End:
            break;
        }
        failOnLine(msg::invalidPropertyValue);
    }

    // A reference to a component of another form is stored as one dotted identifier ("Form2.Table1").
    void identifier()
    {
        dottedName();
        out_ += static_cast<char>(codeIdentifier);
        appendShortString(path_);
    }

    void floatValue()
    {
        const auto bytes = token_.size() <= maxShortString ? parseExtended(token_) : std::nullopt;
        if (!bytes)
            fail(msg::invalidFloat, quoted(token_));
        out_ += static_cast<char>(codeExtended);
        out_.append(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }

    // "[akLeft, akTop]" becomes the set code, two short strings and a zero byte; "[]" is just the
    // code and the zero. A comma must be followed by a name.
    void set()
    {
        out_ += static_cast<char>(codeSet);
        next();
        if (isChar(']')) {
            next();
        } else {
            for (;;) {
                if (kind_ != TokenKind::Name)
                    failOnLine(msg::identifierExpected);
                appendShortString(token_);
                next();
                if (isChar(']')) {
                    next();
                    break;
                }
                if (!isChar(','))
                    failOnLine(msg::charExpected, ",");
                next();
            }
        }
        out_ += '\0';
    }

    void list()
    {
        enter();
        out_ += static_cast<char>(codeList);
        next();
        // Items follow each other without separators, and may be lists themselves. With no ")"
        // before the end of the text, value() fails on the End token.
        while (!isChar(')'))
            value();
        out_ += '\0';
        --depth_;
        next();
    }

    // Read character by character from just after the "{": the digits are not tokens.
    void binary()
    {
        out_ += static_cast<char>(codeBinary);
        // Kept as an index, not a pointer, because out_ may reallocate as the block grows.
        const std::size_t lengthField = out_.size();
        out_.append(4, '\0');
        for (;;) {
            skipBlanks();
            // next() is not called inside the block, so the line for error messages is kept up to
            // date here.
            tokenLine_ = line_;
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                break;
            }
            // The run of digit pairs is measured first and then decoded in place, so that the loops work on
            // locals rather than on members that every byte written to out_ might have changed.
            const char* const run = text_.data() + pos_;
            const std::size_t rest = text_.size() - pos_;
            std::size_t digits = 0;
            // Only whole pairs are taken, and blanks may stand between pairs but not inside one:
            // "4A 4B" is two bytes, while "4A4 B" fails at the single "4". At the end of the text
            // rest is 0, so a missing "}" fails the same way.
            while (digits + 1 < rest && hexValue(run[digits]) >= 0 && hexValue(run[digits + 1]) >= 0)
                digits += 2;
            if (digits == 0)
                failOnLine(msg::invalidBinaryValue);
            const std::size_t at = out_.size();
            out_.resize(at + digits / 2);
            char* const bytes = out_.data() + at;
            for (std::size_t k = 0; k < digits / 2; ++k)
                bytes[k] = static_cast<char>(hexValue(run[2 * k]) << 4 | hexValue(run[2 * k + 1]));
            pos_ += digits;
        }
        const std::size_t length = out_.size() - lengthField - 4;
        if (length > 0xFFFFFFFFu)
            failOnLine(msg::invalidBinaryValue);
        patchLittleEndian32(out_, lengthField, static_cast<std::uint32_t>(length));
    }

    std::string_view text_;
    std::string& out_;
    // The first unread byte, just behind the token at hand.
    std::size_t pos_ = 0;
    int line_ = 1;
    int tokenLine_ = 1;
    TokenKind kind_ = TokenKind::End;
    // A view into text_, so taking a token copies nothing.
    std::string_view token_;
    std::string string_;  // the value of a string token
    std::string path_;    // a dotted property name or identifier being joined
    int depth_ = 0;
};

} // namespace

// The reader looks at input while output grows, so input must not be a view of output's own
// contents. Two hex digits make one byte, so half the text's length comes near the result's size
// when binary blocks dominate.
void ConvertTextToForm(std::string_view input, std::string& output)
{
    form::convertInto(output, input.size() / 2, [&] { TextReader(input, output).run(); });
}

} // namespace quillbox
