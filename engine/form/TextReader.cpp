// Text form to binary form file: the parser over the tokenizer, in one pass, writing the stream as it reads. The
// same reader, with an output that only counts, checks a text without building anything.

#include "float80/ExtendedFloat.h"
#include "form/Conversions.h"
#include "form/FormStream.h"
#include "form/HexDigits.h"
#include "form/NumberTokens.h"
#include "form/TextTokenizer.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace quillbox {

namespace {

using namespace form;

// Where the reader's bytes go: into the form file being built.
struct FormOut : BasicByteWriter<OutputBuffer> {
    static constexpr bool builds = true;
    using BasicByteWriter::BasicByteWriter;
};

// Where the reader's bytes go when a text is only checked: nowhere. Only their number is kept, for the limits
// that depend on it.
class CountOut {
public:
    static constexpr bool builds = false;

    void byte(unsigned char) { ++size_; }
    void bytes(std::string_view b) { size_ += b.size(); }
    void shortString(std::string_view s) { size_ += 1 + s.size(); }
    void integer(std::int64_t value) { size_ += 1 + integerPayloadSize(value); }
    void littleEndian(std::uint64_t, std::size_t size) { size_ += size; }
    char* extend(std::size_t n)
    {
        size_ += n;
        return nullptr;
    }
    void patch32(std::size_t, std::uint32_t) {}
    std::size_t resourceHeader(std::string_view rootClassName)
    {
        size_ += resourceHeaderSize(rootClassName);
        return size_ - 4;
    }
    void patchHeader(std::size_t, std::size_t streamSize) { checkStreamSize(streamSize); }
    std::size_t size() const { return size_; }

private:
    std::size_t size_ = 0;
};

template <typename Out>
class TextReader : TextTokenizer<Out::builds> {
    using Tokenizer = TextTokenizer<Out::builds>;
    using Tokenizer::text_, Tokenizer::pos_, Tokenizer::line_, Tokenizer::tokenLine_, Tokenizer::tokenStart_,
        Tokenizer::kind_, Tokenizer::token_, Tokenizer::notation_, Tokenizer::utf8_, Tokenizer::nameClasses_,
        Tokenizer::wide_, Tokenizer::string_, Tokenizer::stringSize_, Tokenizer::units_;
    using Tokenizer::place, Tokenizer::restore, Tokenizer::failOnLine, Tokenizer::failAt, Tokenizer::next,
        Tokenizer::skipBlanks, Tokenizer::checkLineLength, Tokenizer::refuseTextAfterRoot, Tokenizer::nameStart,
        Tokenizer::isStringStart, Tokenizer::stringToken, Tokenizer::wideStringToken, Tokenizer::isChar,
        Tokenizer::isKeyword;
    using Place = typename Tokenizer::Place;

public:
    TextReader(std::string_view text, Out& out) : Tokenizer(text), out_(out) {}

    void run(RestOfText rest)
    {
        // A UTF-8 byte order mark says that names may hold UTF-8 and quoted runs of wide strings are UTF-8.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;
            utf8_ = true;
            nameClasses_ = nameClasses.data();
        }
        checkLineLength(pos_);
        next();
        object(true);
        if (rest == RestOfText::Refused)
            refuseTextAfterRoot();
    }

private:

    // "object" opens an object; "inherited" and "inline" do where a name follows them, so that properties of
    // those names still read.
    bool atObject()
    {
        if (isKeyword("object"))
            return true;
        if (!isKeyword("inherited") && !isKeyword("inline"))
            return false;
        const Place here = place();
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

    // "[n]" after a header or "item": the integer, written with its smallest code.
    void bracketedInteger()
    {
        next();
        if (kind_ != TokenKind::Integer)
            failOnLine(msg::integerExpected);
        out_.integer(integerValue(token_));
        next();
        if (!isChar(']'))
            failOnLine(msg::charExpected, "]");
        next();
    }

    void object(bool root)
    {
        enter();
        unsigned char flags = 0;
        if (isKeyword("inherited")) {
            flags = flagInherited;
            next();
            // Both kinds at once: "inherited inline", where a further name follows the "inline".
            if (isKeyword("inline")) {
                const Place here = place();
                next();
                const bool keyword = kind_ == TokenKind::Name && !isKeyword("end") && !isKeyword("object")
                                     && !isKeyword("inherited") && !isKeyword("inline");
                bool property = false;
                if (keyword) {
                    next();
                    property = isChar('=') || isChar('.');
                }
                restore(here);
                if (keyword && !property) {
                    flags |= flagInline;
                    next();
                }
            }
        } else if (isKeyword("inline")) {
            flags = flagInline;
            next();
        } else if (isKeyword("object")) {
            next();
        } else {
            failOnLine(msg::objectExpected, "OBJECT");
        }
        if (kind_ != TokenKind::Name)
            failOnLine(msg::identifierExpected);
        std::string_view name;
        std::string_view className = token_;
        int classLine = tokenLine_;
        next();
        if (isChar(':')) {
            next();
            if (kind_ != TokenKind::Name)
                failOnLine(msg::identifierExpected);
            name = className;
            className = token_;
            classLine = tokenLine_;
            next();
        }
        if (className.size() > maxClassName)
            failAt(classLine, msg::nameTooLong);
        std::size_t sizeField = 0;
        std::size_t streamStart = 0;
        if (root) {
            sizeField = out_.resourceHeader(className);
            streamStart = out_.size();
            out_.bytes(signature);
        }
        if (isChar('[')) {
            flags |= flagChildPosition;
            out_.byte(static_cast<unsigned char>(objectFlagsMark | flags));
            bracketedInteger();
        } else if (flags) {
            out_.byte(static_cast<unsigned char>(objectFlagsMark | flags));
        }
        out_.shortString(className);
        out_.shortString(name);
        while (!isKeyword("end") && !atObject())
            property();
        out_.byte(0);
        while (!isKeyword("end")) {
            if (!atObject())
                failOnLine(msg::objectExpected, "OBJECT");
            object(false);
        }
        out_.byte(0);
        --depth_;
        if (root)
            out_.patchHeader(sizeField, out_.size() - streamStart);  // the rest of the text is not read
        else
            next();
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
            out_.shortString(first);
            pos_ += 3;
            next();
            value();
            return;
        }
        next();
        if (isChar('.')) {
            path_.assign(first);
            dottedNameRest();
            out_.shortString(path_);
        } else {
            out_.shortString(first);
        }
        if (!isChar('='))
            failOnLine(msg::charExpected, "=");
        next();
        value();
    }

    void value()
    {
        switch (kind_) {
        case TokenKind::Name:
            if (token_ == "False") {
                out_.byte(static_cast<unsigned char>(codeFalse));
                next();
            } else if (token_ == "True") {
                out_.byte(static_cast<unsigned char>(codeTrue));
                next();
            } else if (token_ == "nil") {
                out_.byte(static_cast<unsigned char>(codeNil));
                next();
            } else {
                path_.clear();
                identifier();
            }
            return;
        case TokenKind::String:
            string();
            return;
        case TokenKind::Integer:
            out_.integer(integerValue(token_));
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
                binary();
                next();
                return;
            }
            if (isChar('<')) {
                collection();
                return;
            }
            // A reference that starts with a dot (".Owner").
            if (isChar('.')) {
                next();
                if (kind_ != TokenKind::Name)
                    failOnLine(msg::identifierExpected);
                path_.clear();
                path_ += '.';
                identifier();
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
        out_.byte(static_cast<unsigned char>(codeIdentifier));
        out_.shortString(path_);
    }

    // String tokens joined by "+": bytes while every character code fits one, units otherwise. The token at
    // hand is the first part, already in string_.
    void string()
    {
        const Place first = place();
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
            const Place after = place();
            readAgainAsUnits(first);
            restore(after);
            if (notation == codeUtf8String) {
                utf8Bytes_.clear();
                unitsToUtf8(units_, utf8Bytes_);
                out_.byte(static_cast<unsigned char>(codeUtf8String));
                appendCounted(utf8Bytes_, utf8Bytes_.size());
            } else {
                out_.byte(static_cast<unsigned char>(codeWideString));
                out_.littleEndian(units_.size(), 4);
                char* const bytes = out_.extend(2 * units_.size());
                if constexpr (Out::builds) {
                    for (std::size_t k = 0; k < units_.size(); ++k) {
                        bytes[2 * k] = static_cast<char>(units_[k] & 0xFFu);
                        bytes[2 * k + 1] = static_cast<char>(units_[k] >> 8);
                    }
                }
            }
        } else if (notation == codeLongString || stringSize_ > maxShortString) {
            out_.byte(static_cast<unsigned char>(codeLongString));
            appendCounted(string_, stringSize_);
        } else {
            out_.byte(static_cast<unsigned char>(codeString));
            if constexpr (Out::builds)
                out_.shortString(string_);
            else
                out_.extend(1 + stringSize_);
        }
        next();
    }

    void readAgainAsUnits(const Place& first)
    {
        restore(first);
        pos_ = tokenStart_;
        units_.clear();
        for (;;) {
            if (pos_ < text_.size() && nameStart(text_[pos_]))
                ++pos_;  // the marker
            wideStringToken();
            skipBlanks();
            if (pos_ == text_.size() || text_[pos_] != '+')
                return;
            ++pos_;
            skipBlanks();
        }
    }


    // A count of four bytes and the bytes, of which a check has only the number.
    void appendCounted(std::string_view bytes, std::size_t size)
    {
        if (size > 0xFFFFFFFFu)
            failOnLine(msg::stringTooLong);
        out_.littleEndian(size, 4);
        if constexpr (Out::builds)
            out_.bytes(bytes);
        else
            out_.extend(size);
    }

    void floatValue()
    {
        const std::string_view number = notation_ ? token_.substr(0, token_.size() - 1) : token_;
        const auto invalid = [&] { fail(msg::invalidFloat, quoted(token_)); };
        if (token_.size() > maxShortString)
            invalid();
        Out& writer = out_;
        switch (notation_) {
        case codeSingle: {
            const auto value = ieeeValue<float>(number);
            if (!value)
                invalid();
            writer.byte(static_cast<unsigned char>(codeSingle));
            writeBytesOf(*value);
            return;
        }
        case codeDate:
        case codeDouble: {
            const auto value = ieeeValue<double>(number);
            if (!value)
                invalid();
            writer.byte(notation_);
            writeBytesOf(*value);
            return;
        }
        case codeCurrency: {
            const auto value = currencyValue(number);
            if (!value)
                invalid();
            writer.byte(static_cast<unsigned char>(codeCurrency));
            writer.littleEndian(static_cast<std::uint64_t>(*value), 8);
            return;
        }
        default:
            break;
        }
        if constexpr (!Out::builds) {
            if (!readsAsExtended(token_))
                invalid();
            out_.extend(1 + sizeof(ExtendedBytes));
            return;
        }
        const auto bytes = parseExtended(token_);
        if (!bytes)
            invalid();
        out_.byte(static_cast<unsigned char>(codeExtended));
        out_.bytes({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    }

    template <typename Float>
    void writeBytesOf(Float value)
    {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);  // the platforms we build for are little-endian
        out_.bytes({bytes, sizeof value});
    }

    void set()
    {
        out_.byte(static_cast<unsigned char>(codeSet));
        next();
        if (isChar(']')) {
            next();
        } else {
            for (;;) {
                if (kind_ != TokenKind::Name)
                    failOnLine(msg::identifierExpected);
                out_.shortString(token_);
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
        out_.byte(0);
    }

    void list()
    {
        enter();
        out_.byte(static_cast<unsigned char>(codeList));
        next();
        while (!isChar(')'))
            value();
        out_.byte(0);
        --depth_;
        next();
    }

    // "<", items "item" [n] with their properties up to "end", ">".
    void collection()
    {
        enter();
        out_.byte(static_cast<unsigned char>(codeCollection));
        next();
        while (!isChar('>')) {
            if (!isKeyword("item"))
                failOnLine(msg::itemExpected, "ITEM");
            enter();
            next();
            if (isChar('['))
                bracketedInteger();
            out_.byte(static_cast<unsigned char>(collectionItemMark));
            while (!isKeyword("end"))
                property();
            out_.byte(0);
            --depth_;
            next();
        }
        out_.byte(0);
        --depth_;
        next();
    }

    // Read character by character from just after the "{": the digits are not tokens.
    void binary()
    {
        out_.byte(static_cast<unsigned char>(codeBinary));
        const std::size_t lengthField = out_.size();
        out_.littleEndian(0, 4);
        for (;;) {
            skipBlanks();
            tokenLine_ = line_;
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                break;
            }
            // The run of digit pairs is measured first and then decoded in place, so that the loops work on
            // locals rather than on members that every byte written to out_ might have changed.
            const char* const run = text_.data() + pos_;
            std::size_t digits = 0;
            if constexpr (Out::builds) {
                // Decoded as it is measured, a line's worth at most (a longer run goes on in the next turn).
                constexpr std::size_t most = 2 * (maxTextLine / 2 + 1);
                const std::size_t at = out_.size();
                char* const bytes = out_.extend(most / 2);
                digits = decodeHexPairs(run, std::min(text_.size() - pos_, most), bytes);
                out_.truncate(at + digits / 2);
            } else {
                digits = hexPairsLength(run, text_.size() - pos_);
                out_.extend(digits / 2);
            }
            if (digits == 0)
                failOnLine(msg::invalidBinaryValue);
            pos_ += digits;
        }
        const std::size_t length = out_.size() - lengthField - 4;
        if (length > 0xFFFFFFFFu)
            failOnLine(msg::invalidBinaryValue);
        out_.patch32(lengthField, static_cast<std::uint32_t>(length));
    }

    Out& out_;
    std::string utf8Bytes_;
    std::string path_;      // a dotted property name or identifier being joined
    int depth_ = 0;
};

} // namespace

void ConvertTextToForm(std::string_view input, std::string& output, RestOfText rest)
{
    form::convertInto(output, input.size() / 2, [&] {
        OutputBuffer buffer(output);
        FormOut out(buffer);
        TextReader<FormOut>(input, out).run(rest);
        buffer.finish();
    });
}

void checkTextForm(std::string_view input)
{
    withOutOfMemoryReported([&] {
        CountOut out;
        TextReader<CountOut>(input, out).run(RestOfText::Ignored);
    });
}

} // namespace quillbox
