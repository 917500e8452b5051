// Binary form file to its text form: the canonical text of the swap's lines, and the text the form designer
// writes. Both are handlers of the one walk of the stream.

#include "float80/ExtendedFloat.h"
#include "form/FormStream.h"
#include "form/Conversions.h"
#include "form/FormWalker.h"
#include "form/HexDigits.h"

#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>
#include <vector>

namespace quillbox {

namespace {

using namespace form;

// Written straight into the text: its length first, then the digits from the end.
void appendDecimal(OutputBuffer& out, std::int64_t value)
{
    const std::uint64_t magnitude = magnitudeOf(value);
    const std::size_t length = decimalLength(magnitude) + (value < 0 ? 1 : 0);
    char* const p = out.extend(length);
    digitsBefore(p + length, magnitude);
    if (value < 0)
        *p = '-';
}

// Indentation, eight spaces to a store.
void appendSpaces(char* p, std::size_t n)
{
    static_assert(8 <= OutputBuffer::slack);
    for (std::size_t k = 0; k < n; k += 8)
        std::memcpy(p + k, "        ", 8);
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Thrown where a name asks for the byte order mark once the text's start has gone on to its sink.
struct MarkComesLate {};

// The designer splits longer strings into parts of this many characters.
constexpr std::size_t designerStringPart = 64;

class TextWriter {
public:
    // Names are views into input, which ends at inputEnd (nullptr: a chunked input, readable for
    // ChunkedInput::slack bytes past every view). With markFirst the text starts with the byte order mark that a
    // name with a byte of 128 or above would insert.
    TextWriter(OutputBuffer& out, const char* inputEnd, bool designer, Notations notations, bool markFirst)
        : out_(out), inputEnd_(inputEnd), start_(out.size()), designer_(designer),
          designersOwn_(notations == Notations::DesignersOwn), markFirst_(markFirst)
    {
        if (markFirst_)
            out_ += byteOrderMark;
    }

    void beginObject(const ObjectHeader& header)
    {
        indent(level_);
        if (header.flags & flagInherited)
            out_ += header.flags & flagInline ? "inherited inline " : "inherited ";
        else if (header.flags & flagInline)
            out_ += "inline ";
        else
            out_ += "object ";
        if (!header.name.empty()) {
            appendName(header.name);
            out_ += ": ";
        }
        appendName(header.className);
        if (header.flags & flagChildPosition) {
            out_ += " [";
            appendDecimal(out_, header.position);
            out_ += ']';
        }
        out_ += "\r\n";
        out_.settle();
        ++level_;
    }

    void endObject()
    {
        --level_;
        indent(level_);
        out_ += "end\r\n";
        out_.settle();
    }

    void property(std::string_view name)
    {
        property_ = name;
        const auto width = static_cast<std::size_t>(2 * level_);
        char* p = extend(width + name.size() + 3);
        appendSpaces(p, width);
        copyName(p + width, name);
        std::memcpy(p + width + name.size(), " = ", 3);
        valueLevel_ = level_;
    }

    void endProperty()
    {
        out_ += "\r\n";
        out_.settle();
    }

    // Names with bytes of 128 and above read back only in a text that starts with a UTF-8 byte order mark. Where
    // the text's start has gone on to a sink already, the text is made again with the mark first.
    void highByteName()
    {
        if (!markFirst_ && !out_.insert(start_, byteOrderMark))
            throw MarkComesLate{};
    }

    void integer(std::int64_t value)
    {
        startValue();
        appendDecimal(out_, value);
    }

    void extended(const ExtendedBytes& bytes)
    {
        startValue();
        out_ += extendedText(bytes);
    }

    void single(float value)
    {
        startValue();
        appendShortest(value);
        out_ += notationLetter(codeSingle);
    }

    void ieeeDouble(unsigned char code, double value)
    {
        startValue();
        appendShortest(value);
        out_ += notationLetter(code);
    }

    void currency(std::int64_t value)
    {
        startValue();
        const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        if (value < 0)
            out_ += '-';
        appendDecimal(out_, static_cast<std::int64_t>(magnitude / 10000));
        if (std::uint64_t fraction = magnitude % 10000) {
            char digits[5] = {'.', 0, 0, 0, 0};
            for (int k = 4; k >= 1; --k, fraction /= 10)
                digits[k] = static_cast<char>('0' + fraction % 10);
            std::size_t length = 5;
            while (digits[length - 1] == '0')
                --length;
            out_ += std::string_view(digits, length);
        }
        out_ += notationLetter(codeCurrency);
    }

    void string(unsigned char code, std::string_view bytes)
    {
        startValue();
        if (code == codeUtf8String) {
            units_.clear();
            utf8ToUnits(bytes, units_);  // checked by the walk
            // The designer's text has no letter for a UTF-8 string: it reads back as a plain or wide string.
            wideText(units_, designersOwn_ ? '\0' : notationLetter(codeUtf8String));
            return;
        }
        // A string of up to 255 bytes reads back as code 6; the long form says so.
        const char marker = code == codeLongString && bytes.size() <= maxShortString ? notationLetter(code) : '\0';
        inParts(bytes, marker, code == codeLongString, [&](std::string_view part) { narrowText(part); });
    }

    // A string's text: on its line where the designer would write it so and, if it mayNotFit, where it fits;
    // otherwise in parts of designerStringPart joined by " +" on lines of their own.
    template <typename Text, typename WritePart>
    void inParts(Text text, char marker, bool mayNotFit, WritePart writePart)
    {
        const std::size_t valueStart = out_.size();
        // Each byte or unit takes a character at least: a text longer than a line goes in parts at once.
        const bool tooLong = mayNotFit && text.size() > maxTextLine;
        if (!tooLong && (!designer_ || text.size() <= designerStringPart)) {
            if (marker)
                out_ += marker;
            writePart(text);
            if (!mayNotFit || fitsLine())
                return;
            out_.truncate(valueStart);  // too long for one line: in parts as the designer writes it
        }
        for (std::size_t k = 0; k < text.size(); k += designerStringPart) {
            partBreak(k, marker);
            writePart(text.substr(k, designerStringPart));
            out_.settle();
        }
    }

    void wideString(std::string_view unitBytes)
    {
        startValue();
        units_.resize(unitBytes.size() / 2);
        bool beyondBytes = false;
        for (std::size_t k = 0; k < units_.size(); ++k) {
            units_[k] = unitAt(unitBytes, k);
            beyondBytes = beyondBytes || units_[k] > 255;
        }
        // Without a unit beyond 255 the text reads back as a string of bytes; the wide form says so, except that
        // the designer writes an empty wide string as an empty string.
        const bool marked = !beyondBytes && !(designersOwn_ && units_.empty());
        wideText(units_, marked ? notationLetter(codeWideString) : '\0');
    }

    void identifier(std::string_view name)
    {
        startValue();
        appendName(name);
    }

    void boolean(bool value)
    {
        startValue();
        out_ += value ? "True" : "False";
    }

    void nil()
    {
        startValue();
        out_ += "nil";
    }

    void binary(std::string_view bytes)
    {
        startValue();
        constexpr std::size_t bytesPerLine = 32;
        if (bytes.size() < bytesPerLine) {
            char* p = extend(2 * bytes.size() + 2);
            *p++ = '{';
            p = writeHex(p, bytes);
            *p = '}';
            return;
        }
        // A run of lines at once: each line its break, its indentation and its digits.
        out_ += '{';
        const auto width = static_cast<std::size_t>(2 * (valueLevel_ + 1));
        constexpr std::size_t bytesPerRun = 2048 * bytesPerLine;
        for (std::size_t run = 0; run < bytes.size(); run += bytesPerRun) {
            const std::string_view part = bytes.substr(run, bytesPerRun);
            const std::size_t lines = (part.size() + bytesPerLine - 1) / bytesPerLine;
            char* p = extend(lines * (2 + width) + 2 * part.size());
            for (std::size_t k = 0; k < part.size(); k += bytesPerLine) {
                *p++ = '\r';
                *p++ = '\n';
                appendSpaces(p, width);
                p = writeHex(p + width, part.substr(k, bytesPerLine));
            }
            out_.settle();
        }
        out_ += '}';
    }

    void beginSet()
    {
        // Kept for the message at the set's end: a chunked input may let the name go while the set is read.
        setProperty_.assign(property_);
        startValue();
        out_ += '[';
        firstMember_ = true;
    }

    void setMember(std::string_view name)
    {
        if (!firstMember_)
            out_ += ", ";
        appendName(name);
        firstMember_ = false;
    }

    void endSet()
    {
        out_ += ']';
        checkLine();
    }

    void beginList()
    {
        startValue();
        out_ += '(';
        nest_.push_back({Nest::List, level_, valueLevel_});
        ++valueLevel_;
    }

    void endList()
    {
        out_ += ')';
        valueLevel_ = nest_.back().valueLevel;
        nest_.pop_back();
    }

    void beginCollection()
    {
        startValue();
        out_ += '<';
        nest_.push_back({Nest::Collection, level_, valueLevel_});
    }

    void beginItem(bool hasOrder, std::int64_t order)
    {
        const int itemLevel = nest_.back().valueLevel + 1;
        out_ += "\r\n";
        indent(itemLevel);
        out_ += "item";
        if (hasOrder) {
            out_ += " [";
            appendDecimal(out_, order);
            out_ += ']';
        }
        out_ += "\r\n";
        out_.settle();
        level_ = itemLevel + 1;
    }

    void endItem()
    {
        indent(nest_.back().valueLevel + 1);
        out_ += "end";
    }

    void endCollection()
    {
        out_ += '>';
        level_ = nest_.back().level;
        valueLevel_ = nest_.back().valueLevel;
        nest_.pop_back();
    }

private:
    struct Nest {
        enum Kind { List, Collection } kind;
        int level;
        int valueLevel;
    };

    struct MadeFloat {
        bool made = false;
        ExtendedBytes bytes{};
        std::string text;
    };

    void indent(int level)
    {
        const auto width = static_cast<std::size_t>(2 * level);
        appendSpaces(extend(width), width);
    }

    // Most names are copied as one piece of 16 bytes, where the input has them.
    void copyName(char* p, std::string_view name) const
    {
        static_assert(16 <= OutputBuffer::slack && 16 <= ChunkedInput::slack);
        if (name.size() <= 16 && (!inputEnd_ || inputEnd_ - name.data() >= 16))
            std::memcpy(p, name.data(), 16);
        else
            std::memcpy(p, name.data(), name.size());
    }

    void appendName(std::string_view name) { copyName(extend(name.size()), name); }

    // n bytes more at the end of the text, for the caller to fill.
    char* extend(std::size_t n) { return out_.extend(n); }

    // A list element stands on a line of its own.
    void startValue()
    {
        out_.settle();
        if (!nest_.empty() && nest_.back().kind == Nest::List) {
            out_ += "\r\n";
            indent(valueLevel_);
        }
    }


    // A part of a split string starts a line one level deeper; all but the first end the line before with " +".
    // The marker of the string's code, if any, goes in front of the first part.
    void partBreak(std::size_t k, char marker)
    {
        if (k > 0)
            out_ += " +";
        out_ += "\r\n";
        indent(valueLevel_ + 1);
        if (k == 0 && marker)
            out_ += marker;
    }

    // Whether the line at hand is one the text reader takes. Long strings have no bound of their own, and are
    // then written in parts on lines of their own.
    bool fitsLine() const { return out_.size() - out_.lineStart() <= maxTextLine; }

    // A set is the one value that cannot be split over lines.
    void checkLine()
    {
        if (!fitsLine())
            fail(msg::valueLineTooLong, setProperty_);
    }

    // A form repeats its floats (one zoom or scale on many objects), and each text costs big-number arithmetic:
    // the last texts made are kept, a few slots chosen by the value's bytes.
    std::string_view extendedText(const ExtendedBytes& bytes)
    {
        const std::size_t slot = (bytes[9] ^ bytes[7] ^ bytes[6] ^ bytes[5] ^ bytes[0]) % madeFloats_.size();
        MadeFloat& made = madeFloats_[slot];
        if (!made.made || made.bytes != bytes) {
            made.text = formatExtendedForForm(bytes);
            made.bytes = bytes;
            made.made = true;
        }
        return made.text;
    }

    template <typename Float>
    void appendShortest(Float value)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_ += std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }

    // Bytes below 32 and the apostrophe as #n, every other run between apostrophes.
    void narrowText(std::string_view s)
    {
        if (s.empty()) {
            out_ += "''";
            return;
        }
        std::size_t k = 0;
        while (k < s.size()) {
            const auto c = static_cast<unsigned char>(s[k]);
            if (c < 32 || c == '\'') {
                out_ += '#';
                appendDecimal(out_, c);
                ++k;
                continue;
            }
            std::size_t end = k + 1;
            while (end < s.size()) {
                const auto d = static_cast<unsigned char>(s[end]);
                if (d < 32 || d == '\'')
                    break;
                ++end;
            }
            out_ += '\'';
            out_ += s.substr(k, end - k);
            out_ += '\'';
            k = end;
        }
    }

    // Units 32 to 126 except the apostrophe between apostrophes, every other unit as #n.
    void wideText(std::u16string_view units, char marker)
    {
        inParts(units, marker, true, [&](std::u16string_view part) { wideRun(part); });
    }

    void wideRun(std::u16string_view units)
    {
        if (units.empty()) {
            out_ += "''";
            return;
        }
        bool quoted = false;
        for (const char16_t u : units) {
            const bool plain = u >= 32 && u <= 126 && u != '\'';
            if (plain != quoted) {
                out_ += '\'';
                quoted = plain;
            }
            if (plain) {
                out_ += static_cast<char>(u);
            } else {
                out_ += '#';
                appendDecimal(out_, u);
            }
        }
        if (quoted)
            out_ += '\'';
    }

    OutputBuffer& out_;
    const char* const inputEnd_;
    const std::size_t start_;
    const bool designer_;
    const bool designersOwn_;
    const bool markFirst_;
    int level_ = 0;
    int valueLevel_ = 0;
    bool firstMember_ = true;
    std::string_view property_;
    std::string setProperty_;
    std::vector<Nest> nest_;
    std::u16string units_;
    std::array<MadeFloat, 8> madeFloats_;
};

void convert(std::string_view input, std::string& output, bool designer, Notations notations)
{
    // The text of a form is mostly a little over twice its size (binary blocks double and gain line breaks and
    // indentation); room for three times, of which only what is written is ever touched, saves growing the text
    // by copying it.
    form::convertInto(output, 3 * input.size(), [&] {
        OutputBuffer text(output);
        TextWriter writer(text, input.data() + input.size(), designer, notations, false);
        walkForm(input, writer);
        text.finish();
    });
}

// Where the walker's input ends, for the writer's look at what follows a value: known for a form held whole, not
// for one read in chunks.
const char* endOf(std::string_view input) { return input.data() + input.size(); }
const char* endOf(ChunkedInput&) { return nullptr; }

// Into sink as it is made. A byte order mark found needed after the text's start has gone to the sink makes the
// text again from the start, the mark first.
template <typename Input>
void convertToSink(Input& input, ByteSink& sink, bool designer, Notations notations)
{
    withOutOfMemoryReported([&] {
        std::string window;
        bool markFirst = false;
        for (;;) {
            try {
                OutputBuffer text(window, sink, Draining::Settled);
                TextWriter writer(text, endOf(input), designer, notations, markFirst);
                walkForm(input, writer);
                text.finish();
                return;
            } catch (const MarkComesLate&) {
                sink.restart();
                if constexpr (std::is_same_v<Input, ChunkedInput>)
                    input.rewind();
                markFirst = true;
            }
        }
    });
}

void convert(std::string_view input, ByteSink& sink, bool designer, Notations notations)
{
    convertToSink(input, sink, designer, notations);
}

void convert(ChunkedInput& input, ByteSink& sink, bool designer, Notations notations)
{
    convertToSink(input, sink, designer, notations);
}

} // namespace

void ConvertFormToText(std::string_view input, std::string& output)
{
    convert(input, output, false, Notations::Ours);
}

void ConvertFormToDesignerText(std::string_view input, std::string& output, Notations notations)
{
    convert(input, output, true, notations);
}

void ConvertFormToText(std::string_view input, ByteSink& sink)
{
    convert(input, sink, false, Notations::Ours);
}

void ConvertFormToDesignerText(std::string_view input, ByteSink& sink, Notations notations)
{
    convert(input, sink, true, notations);
}

void ConvertFormToText(ChunkedInput& input, ByteSink& sink)
{
    convert(input, sink, false, Notations::Ours);
}

void ConvertFormToDesignerText(ChunkedInput& input, ByteSink& sink, Notations notations)
{
    convert(input, sink, true, notations);
}

} // namespace quillbox
