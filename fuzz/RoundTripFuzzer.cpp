// Both directions of the text round trip on one input, tried as a form file and as a text form.
//
// A form file that reads must give a text that converts back to the same file, up to what the format lets a
// writer choose: the resource header is rebuilt (flags, data size, upper-cased name), integers take their
// smallest code and bytes after the root object are dropped. The expected bytes come from a walker of our
// own below, kept apart from the codec so that the two check each other.
//
// A text that converts must give a form file whose text converts to the same form file. And the text of a
// form file must come through the lines that the swap run keeps of it.

#include "Error.h"
#include "FormText.h"
#include "FuzzCheck.h"
#include "TextLines.h"

#include <cstdint>
#include <string>

namespace {

using namespace quillbox;

struct Unreadable {};

class CanonicalForm {
public:
    explicit CanonicalForm(std::string_view file) : in_(file) {}

    std::string build()
    {
        constexpr std::size_t area = 79;
        std::size_t n = 0;
        while (3 + n < area && 3 + n < in_.size() && in_[3 + n] != '\0')
            ++n;
        pos_ = n + 10 + 4;  // name, its 0, flags, data size, "TPF0"
        const std::size_t rootStart = pos_;
        object();
        std::string file = "\xFF\x0A";
        file += '\0';
        const auto classLength = static_cast<unsigned char>(in_[rootStart]);
        for (const char c : in_.substr(rootStart + 1, classLength))
            file += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        file += '\0';
        file += "\x30\x10";
        appendUint32(file, static_cast<std::uint32_t>(stream_.size() + 4));
        file += "TPF0";
        file += stream_;
        return file;
    }

private:
    static void appendUint32(std::string& out, std::uint32_t v)
    {
        for (int k = 0; k < 4; ++k, v >>= 8)
            out += static_cast<char>(v & 0xFFu);
    }

    unsigned char byte()
    {
        if (pos_ >= in_.size())
            throw Unreadable{};
        return static_cast<unsigned char>(in_[pos_++]);
    }

    void copy(std::size_t n)
    {
        if (pos_ > in_.size() || in_.size() - pos_ < n)
            throw Unreadable{};
        stream_.append(in_, pos_, n);
        pos_ += n;
    }

    void shortString()
    {
        const unsigned char n = byte();
        stream_ += static_cast<char>(n);
        copy(n);
    }

    std::uint32_t littleEndian(int bytes)
    {
        std::uint32_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v |= static_cast<std::uint32_t>(byte()) << (8 * k);
        return v;
    }

    void integer(std::int32_t v)
    {
        const auto bits = static_cast<std::uint32_t>(v);
        if (v >= -128 && v <= 127) {
            stream_ += '\x02';
            stream_ += static_cast<char>(bits & 0xFFu);
        } else if (v >= -32768 && v <= 32767) {
            stream_ += '\x03';
            stream_ += static_cast<char>(bits & 0xFFu);
            stream_ += static_cast<char>((bits >> 8) & 0xFFu);
        } else {
            stream_ += '\x04';
            appendUint32(stream_, bits);
        }
    }

    void object()
    {
        shortString();
        shortString();
        while (const unsigned char n = byte()) {
            stream_ += static_cast<char>(n);
            copy(n);
            value(byte());
        }
        stream_ += '\0';
        while (byte() != 0) {
            --pos_;
            object();
        }
        stream_ += '\0';
    }

    void value(unsigned char code)
    {
        switch (code) {
        case 1:
            stream_ += '\x01';
            while (const unsigned char element = byte())
                value(element);
            stream_ += '\0';
            return;
        case 2:
            integer(static_cast<std::int8_t>(byte()));
            return;
        case 3:
            integer(static_cast<std::int16_t>(littleEndian(2)));
            return;
        case 4:
            integer(static_cast<std::int32_t>(littleEndian(4)));
            return;
        case 5:
            stream_ += '\x05';
            copy(10);
            return;
        case 6:
        case 7:
            stream_ += static_cast<char>(code);
            shortString();
            return;
        case 8:
        case 9:
            stream_ += static_cast<char>(code);
            return;
        case 10: {
            stream_ += '\x0A';
            const std::uint32_t n = littleEndian(4);
            appendUint32(stream_, n);
            copy(n);
            return;
        }
        case 11:
            stream_ += '\x0B';
            while (const unsigned char n = byte()) {
                stream_ += static_cast<char>(n);
                copy(n);
            }
            stream_ += '\0';
            return;
        default:
            throw Unreadable{};
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string stream_;
};

std::string textOf(std::string_view form, std::string_view what)
{
    std::string text;
    try {
        ConvertFormToText(form, text);
    } catch (const Error& e) {
        fuzz::violation(what, e.what());
    }
    return text;
}

std::string formOf(std::string_view text, std::string_view what)
{
    std::string form;
    try {
        ConvertTextToForm(text, form);
    } catch (const Error& e) {
        fuzz::violation(what, std::string(e.what()) + "\n--- text ---\n" + std::string(text));
    }
    return form;
}

void formDirection(std::string_view input)
{
    std::string text;
    try {
        ConvertFormToText(input, text);
    } catch (const Error&) {
        return;  // refused up front: nothing to hold to
    }
    // The swap run holds the text as lines and joins them again with CR LF before converting it back.
    fuzz::require(joinLinesCrLf(splitLines(text)) == text, "the text does not survive its split into lines", text);
    std::string expected;
    try {
        expected = CanonicalForm(input).build();
    } catch (const Unreadable&) {
        fuzz::violation("the reader took a form file that is not of the format");
    }
    const std::string form = formOf(text, "the text of a form file that reads does not convert back");
    fuzz::require(form == expected, "a form file does not come back as written", text);
    fuzz::require(textOf(form, "a written form file does not read") == text, "the text of a form file changed");
}

void textDirection(std::string_view input)
{
    std::string form;
    try {
        ConvertTextToForm(input, form);
    } catch (const Error&) {
        return;
    }
    const std::string text = textOf(form, "a form file converted from text does not read back");
    fuzz::require(formOf(text, "the written text of a converted form does not convert") == form,
                  "a converted form does not come back from its text", text);
    try {
        fuzz::require(CanonicalForm(form).build() == form, "a converted form is not in its canonical layout", text);
    } catch (const Unreadable&) {
        fuzz::violation("a converted form is not of the format", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view input = quillbox::fuzz::bytesOf(data, size);
    formDirection(input);
    textDirection(input);
    return 0;
}
