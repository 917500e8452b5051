#pragma once

// The parser of the text form over its tokenizer, in one pass, reporting what it reads to a handler as the walk
// of a binary form does (FormHandler.h): a StreamWriter makes the binary form file of it, a StreamSize checks
// it, and a filter may stand between the reader and either.

#include "base/Error.h"
#include "base/Utf16.h"
#include "float80/ExtendedFloat.h"
#include "form/Conversions.h"
#include "form/FormHandler.h"
#include "form/FormStream.h"
#include "form/HexDigits.h"
#include "form/NumberTokens.h"
#include "form/TextTokenizer.h"

#include <algorithm>
#include <concepts>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::form {

// A handler that only checks a text (StreamSize) declares checksOnly: it is then told a binary block by its size
// (binarySize) and an extended float without its bits, which the reader then only checks, not decodes.
template <typename Handler>
concept ChecksOnly = Handler::checksOnly && requires(Handler h, std::size_t size) { h.binarySize(size); };

// A handler that writes a binary block where it keeps it (StreamWriter) may take it in place: the reader then
// decodes the digits straight into the room it gives, rather than into a buffer of its own that binary() copies.
template <typename Handler>
concept TakesBinaryInPlace = requires(Handler h, std::size_t size) {
    h.beginBinary();
    { h.binaryRoom(size) } -> std::same_as<char*>;
    h.keepBinary(size);
    h.endBinary();
};

template <FormHandler Handler>
class TextReader : TextTokenizer {
public:
    TextReader(std::string_view text, Handler& handler) : TextTokenizer(text), h_(handler) {}
    TextReader(ChunkedInput& input, Handler& handler) : TextTokenizer(input), h_(handler) {}

    void run(RestOfText rest)
    {
        // A UTF-8 byte order mark says that names may hold UTF-8 and quoted runs of wide strings are UTF-8.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;
            utf8_ = true;
            nameClasses_ = nameClasses.data();
        }
        std::size_t start = pos_;
        checkLineLength(start);
        pos_ = start;
        next();
        object(true);
        if (rest == RestOfText::Refused)
            refuseTextAfterRoot();
    }

private:
    // The first name with a byte of 128 or above is reported; only a text with a byte order mark has such names.
    std::string_view noted(std::string_view name)
    {
        if (utf8_ && !highByteSeen_
            && std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            highByteSeen_ = true;
            h_.highByteName();
        }
        return name;
    }

    // "object" opens an object; "inherited" and "inline" do where a name follows them, so that properties of
    // those names still read.
    bool atObject()
    {
        if (isKeyword("object"))
            return true;
        if (!isKeyword("inherited") && !isKeyword("inline"))
            return false;
        const Place here = place();
        const Hold hold(*this);
        next();
        const bool nameFollows = kind_ == TokenKind::Name;
        restore(here);
        return nameFollows;
    }

    void enter()
    {
        if (++depth_ > maxNesting)
            failOnLine(msg::nestedTooDeeply);
    }

    // "[n]" after a header or "item": its integer.
    std::int64_t bracketedInteger()
    {
        next();
        if (kind_ != TokenKind::Integer)
            failOnLine(msg::integerExpected);
        const std::int64_t value = integerValue(token_);
        next();
        if (!isChar(']'))
            failOnLine(msg::charExpected, "]");
        next();
        return value;
    }

    // The keywords that open an object, as its flags: "object", "inherited", "inline", "inherited inline".
    unsigned char objectKind()
    {
        if (isKeyword("object")) {
            next();
            return 0;
        }
        if (isKeyword("inline")) {
            next();
            return flagInline;
        }
        if (!isKeyword("inherited"))
            failOnLine(msg::objectExpected, "OBJECT");
        next();
        if (!isKeyword("inline"))
            return flagInherited;
        // Both kinds at once, where a further name follows the "inline" that does not start a property.
        const Place here = place();
        const Hold hold(*this);
        next();
        const bool keyword = kind_ == TokenKind::Name && !isKeyword("end") && !isKeyword("object")
                             && !isKeyword("inherited") && !isKeyword("inline");
        bool property = false;
        if (keyword) {
            next();
            property = isChar('=') || isChar('.');
        }
        restore(here);
        if (!keyword || property)
            return flagInherited;
        next();
        return flagInherited | flagInline;
    }

    void object(bool root)
    {
        enter();
        ObjectHeader header;
        header.flags = objectKind();
        if (kind_ != TokenKind::Name)
            failOnLine(msg::identifierExpected);
        // Copied: the text they stand in may be gone by the end of the header.
        className_.assign(token_);
        objectName_.clear();
        int classLine = tokenLine_;
        next();
        if (isChar(':')) {
            next();
            if (kind_ != TokenKind::Name)
                failOnLine(msg::identifierExpected);
            objectName_.swap(className_);
            className_.assign(token_);
            classLine = tokenLine_;
            next();
        }
        header.className = className_;
        header.name = objectName_;
        if (header.className.size() > maxClassName)
            failAt(classLine, msg::nameTooLong);
        if (isChar('[')) {
            header.flags |= flagChildPosition;
            header.position = bracketedInteger();
        }
        header.hasFlagsByte = header.flags != 0;
        noted(header.className);
        noted(header.name);
        h_.beginObject(header);
        while (!isKeyword("end") && !atObject())
            property();
        while (!isKeyword("end")) {
            if (!atObject())
                failOnLine(msg::objectExpected, "OBJECT");
            object(false);
        }
        h_.endObject();
        --depth_;
        if (!root)
            next();  // the rest of the text after the root's end is not read
    }

    // From the name token at hand: names joined by dots, into path_.
    void dottedName()
    {
        path_.append(token_);
        next();
        dottedNameRest();
    }

    void dottedNameRest()
    {
        while (isChar('.')) {
            next();
            if (kind_ != TokenKind::Name)
                failOnLine(msg::identifierExpected);
            path_ += '.';
            path_ += token_;
            next();
        }
        if (path_.size() > maxShortString)
            failOnLine(msg::nameTooLong);
    }

    void property()
    {
        if (kind_ != TokenKind::Name)
            failOnLine(msg::identifierExpected);
        const std::string_view first = token_;
        // The usual " = " between name and value is passed without making it a token.
        if (text_.size() - pos_ >= 3 && std::memcmp(text_.data() + pos_, " = ", 3) == 0) {
            h_.property(noted(first));
            pos_ += 3;
        } else {
            path_.assign(first);  // the text of first may be gone after the next token
            next();
            if (isChar('.'))
                dottedNameRest();
            h_.property(noted(path_));
            if (!isChar('='))
                failOnLine(msg::charExpected, "=");
        }
        next();
        value();
        h_.endProperty();
    }

    void value()
    {
        switch (kind_) {
        case TokenKind::Name:
            // A dotted name may start with one of the words ("False.Table1" names a component False's part):
            // only the word standing alone is the value.
            if (pos_ < text_.size() && text_[pos_] == '.')
                return identifier({});
            if (token_ == "False" || token_ == "True")
                h_.boolean(token_ == "True");
            else if (token_ == "nil")
                h_.nil();
            else
                return identifier({});
            next();
            return;
        case TokenKind::String:
            return string();
        case TokenKind::Integer:
            h_.integer(integerValue(token_));
            next();
            return;
        case TokenKind::Float:
            floatValue();
            next();
            return;
        case TokenKind::Char:
            return charValue();
        case TokenKind::End:
            break;
        }
        failOnLine(msg::invalidPropertyValue);
    }

    // The values that open with a character.
    void charValue()
    {
        switch (token_[0]) {
        case '[':
            return set();
        case '(':
            return list();
        case '{':
            binary();
            next();
            return;
        case '<':
            return collection();
        case '.':  // a reference that starts with a dot (".Owner")
            next();
            if (kind_ != TokenKind::Name)
                failOnLine(msg::identifierExpected);
            return identifier(".");
        default:
            break;
        }
        failOnLine(msg::invalidPropertyValue);
    }

    // A reference to a component of another form is stored as one dotted identifier ("Form2.Table1").
    void identifier(std::string_view start)
    {
        path_.assign(start);
        dottedName();
        h_.identifier(noted(path_));
    }

    // String tokens joined by "+": bytes while every character code fits one, units otherwise. The token at
    // hand is the first part, already in string_.
    void string()
    {
        const Place first = place();
        const Hold hold(*this);  // read again as units where it turns out wide
        unsigned char notation = notation_;
        for (;;) {
            skipBlanks();
            if (pos_ == text_.size() || text_[pos_] != '+')
                break;
            ++pos_;
            skipBlanks();
            tokenLine_ = line_;
            tokenStart_ = pos_;
            if (pos_ + 1 < text_.size() && isStringStart(text_[pos_ + 1]) && nameStart(text_[pos_])) {
                const unsigned char code = stringNotationCode(text_[pos_]);
                if (!code)
                    failOnLine(msg::invalidPropertyValue);
                notation = notation ? notation : code;
                ++pos_;
            } else if (pos_ == text_.size() || !isStringStart(text_[pos_])) {
                failOnLine(msg::invalidPropertyValue);
            }
            stringToken(true);
        }
        if (notation == codeWideString || notation == codeUtf8String || wide_) {
            if (notation == codeLongString)
                failAt(first.tokenLine, msg::invalidStringConstant);
            unitString(first, notation);
        } else if (notation == codeLongString || string_.size() > maxShortString) {
            checkCounted(string_.size());
            h_.string(codeLongString, string_);
        } else {
            h_.string(codeString, string_);
        }
        next();
    }

    // The string read again as units: a wide string, or a UTF-8 one where its letter says so.
    void unitString(const Place& first, unsigned char notation)
    {
        const Place after = place();
        readAgainAsUnits(first);
        restore(after);
        if (notation == codeUtf8String) {
            utf8Bytes_.clear();
            unitsToUtf8(units_, utf8Bytes_);
            checkCounted(utf8Bytes_.size());
            h_.string(codeUtf8String, utf8Bytes_);
        } else {
            // The units' bytes as they stand in memory: the platforms we build for are little-endian.
            h_.wideString({reinterpret_cast<const char*>(units_.data()), 2 * units_.size()});
        }
    }

    void readAgainAsUnits(const Place& first)
    {
        restore(first);
        pos_ = tokenStart_;
        units_.clear();
        for (;;) {
            if (pos_ < text_.size() && nameStart(text_[pos_]))
                ++pos_;  // the letter
            wideStringToken();
            skipBlanks();
            if (pos_ == text_.size() || text_[pos_] != '+')
                return;
            ++pos_;
            skipBlanks();
        }
    }

    // A string of a 4-byte count.
    void checkCounted(std::size_t size) const
    {
        if (size > 0xFFFFFFFFu)
            failOnLine(msg::stringTooLong);
    }

    [[noreturn]] void invalidFloat() const { fail(msg::invalidFloat, quoted(token_)); }

    void floatValue()
    {
        const std::string_view number = notation_ ? token_.substr(0, token_.size() - 1) : token_;
        if (token_.size() > maxShortString)
            invalidFloat();
        switch (notation_) {
        case codeSingle:
            if (const auto value = ieeeValue<float>(number))
                return h_.single(*value);
            invalidFloat();
        case codeDate:
        case codeDouble:
            if (const auto value = ieeeValue<double>(number))
                return h_.ieeeDouble(notation_, *value);
            invalidFloat();
        case codeCurrency:
            if (const auto value = currencyValue(number))
                return h_.currency(*value);
            invalidFloat();
        default:
            break;
        }
        if constexpr (ChecksOnly<Handler>) {
            if (!readsAsExtended(token_))
                invalidFloat();
            h_.extended(ExtendedBytes{});
            return;
        }
        const auto bytes = parseExtended(token_);
        if (!bytes)
            invalidFloat();
        h_.extended(*bytes);
    }

    void set()
    {
        h_.beginSet();
        next();
        if (isChar(']')) {
            next();
        } else {
            for (;;) {
                if (kind_ != TokenKind::Name)
                    failOnLine(msg::identifierExpected);
                h_.setMember(noted(token_));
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
        h_.endSet();
    }

    void list()
    {
        enter();
        h_.beginList();
        next();
        while (!isChar(')'))
            value();
        h_.endList();
        --depth_;
        next();
    }

    // "<", items "item" [n] with their properties up to "end", ">".
    void collection()
    {
        enter();
        h_.beginCollection();
        next();
        while (!isChar('>')) {
            if (!isKeyword("item"))
                failOnLine(msg::itemExpected, "ITEM");
            enter();
            next();
            const bool hasOrder = isChar('[');
            h_.beginItem(hasOrder, hasOrder ? bracketedInteger() : 0);
            while (!isKeyword("end"))
                property();
            h_.endItem();
            --depth_;
            next();
        }
        h_.endCollection();
        --depth_;
        next();
    }

    // Read character by character from just after the "{": the digits are not tokens. Decoded a line's worth
    // at a time into a buffer kept from block to block.
    void binary()
    {
        if constexpr (ChecksOnly<Handler>) {
            h_.binarySize(binaryLength());
        } else if constexpr (TakesBinaryInPlace<Handler>) {
            h_.beginBinary();
            checkBinaryLength(decodeBinary([&](std::size_t n) { return h_.binaryRoom(n); },
                                           [&](std::size_t kept) { h_.keepBinary(kept); }));
            h_.endBinary();
        } else {
            OutputBuffer bytes(binary_);
            bytes.truncate(0);  // the room of the blocks before is used again
            std::size_t at = 0;
            decodeBinary(
                [&](std::size_t n) {
                    at = bytes.size();
                    return bytes.extend(n);
                },
                [&](std::size_t kept) { bytes.truncate(at + kept); });
            checkBinaryLength(bytes.size());
            h_.binary(bytes.text());
        }
    }

    // Decodes the digits up to the "}" a line's worth at a time into the room that room(n) gives; keep(k) is told
    // how many of those n bytes were decoded. Returns the number of bytes.
    template <typename Room, typename Keep>
    std::size_t decodeBinary(Room&& room, Keep&& keep)
    {
        return binaryRuns([&](const char* run, std::size_t rest) {
            constexpr std::size_t most = 2 * (maxTextLine / 2 + 1);  // a longer run goes on in the next turn
            const std::size_t digits = decodeHexPairs(run, std::min(rest, most), room(most / 2));
            keep(digits / 2);
            return digits;
        });
    }

    // The bytes of a binary block counted, not decoded.
    std::size_t binaryLength()
    {
        const std::size_t length = binaryRuns([](const char* run, std::size_t rest) { return hexPairsLength(run, rest); });
        checkBinaryLength(length);
        return length;
    }

    // The runs of digit pairs up to the "}", each given to take(run, rest), which returns how many digits it took;
    // returns the number of bytes they make.
    template <typename Take>
    std::size_t binaryRuns(Take&& take)
    {
        std::size_t length = 0;
        for (;;) {
            skipBlanks();
            tokenLine_ = line_;
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return length;
            }
            const std::size_t digits = take(text_.data() + pos_, text_.size() - pos_);
            if (digits == 0)
                failOnLine(msg::invalidBinaryValue);
            pos_ += digits;
            length += digits / 2;
        }
    }

    void checkBinaryLength(std::size_t length) const
    {
        if (length > 0xFFFFFFFFu)
            failOnLine(msg::invalidBinaryValue);
    }

    Handler& h_;
    std::string utf8Bytes_;
    std::string className_;   // of the object header being read
    std::string objectName_;  // likewise
    std::string path_;    // a dotted property name or identifier being joined
    std::string binary_;  // the bytes of a binary block, and room beyond them
    bool highByteSeen_ = false;
    int depth_ = 0;
};

// Reads a text form, reporting its events to handler; the text after the root's end as rest says.
template <FormHandler Handler>
void readTextForm(std::string_view text, Handler& handler, RestOfText rest = RestOfText::Ignored)
{
    TextReader<Handler>(text, handler).run(rest);
}

// The same with the text read in chunks from input.
template <FormHandler Handler>
void readTextForm(ChunkedInput& input, Handler& handler, RestOfText rest = RestOfText::Ignored)
{
    TextReader<Handler>(input, handler).run(rest);
}

} // namespace quillbox::form
