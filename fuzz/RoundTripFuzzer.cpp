// Both directions of the text round trip on one input, tried as a form file and as a text form.
//
// A form file that reads must give a text that converts back to the same file, up to what the format lets a
// writer choose: the resource header is rebuilt (flags, data size, upper-cased name), integers take their
// smallest code and bytes after the root object are dropped. The expected bytes come from a walker of our
// own below, kept apart from the codec so that the two check each other.
//
// A text that converts must give a form file whose text converts to the same form file. And the text of a
// form file must come through the lines that the swap run keeps of it.

#include "base/Error.h"
#include "form/Conversions.h"
#include "FuzzCheck.h"
#include "base/TextLines.h"

#include <cstdint>
#include <string>

// Value codes and object flags as the later form designer writes them are walked here as well.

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
        object();
        const std::size_t rootStart = rootClassAt_;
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

    void integer(std::int64_t v)
    {
        const auto bits = static_cast<std::uint64_t>(v);
        int size = 8;
        char code = '\x13';
        if (v >= -128 && v <= 127) {
            size = 1;
            code = '\x02';
        } else if (v >= -32768 && v <= 32767) {
            size = 2;
            code = '\x03';
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            size = 4;
            code = '\x04';
        }
        stream_ += code;
        for (int k = 0; k < size; ++k)
            stream_ += static_cast<char>((bits >> (8 * k)) & 0xFFu);
    }

    // One of the integer codes 2, 3 and 4 with its bytes, as an object's position or an item's order.
    bool smallInteger(unsigned char code)
    {
        if (code == 2)
            integer(static_cast<std::int8_t>(byte()));
        else if (code == 3)
            integer(static_cast<std::int16_t>(littleEndian(2)));
        else if (code == 4)
            integer(static_cast<std::int32_t>(littleEndian(4)));
        else
            return false;
        return true;
    }

    void properties()
    {
        while (const unsigned char n = byte()) {
            stream_ += static_cast<char>(n);
            copy(n);
            value(byte());
        }
        stream_ += '\0';
    }

    void object()
    {
        // A flags byte: inherited 1, child position 2 (with an integer after it), inline 4.
        if (const unsigned char first = byte(); first >= 0xF0) {
            if ((first & 0x08) != 0)
                throw Unreadable{};
            stream_ += static_cast<char>(first);
            if ((first & 0x02) != 0 && !smallInteger(byte()))
                throw Unreadable{};
        } else {
            --pos_;
        }
        if (rootClassAt_ == 0)
            rootClassAt_ = pos_;
        shortString();
        shortString();
        properties();
        while (byte() != 0) {
            --pos_;
            object();
        }
        stream_ += '\0';
    }

    void counted(unsigned char code, std::size_t unitSize)
    {
        stream_ += static_cast<char>(code);
        const std::uint32_t n = littleEndian(4);
        appendUint32(stream_, n);
        copy(unitSize * n);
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
        case 10:
        case 12:
        case 20:
            counted(code, 1);
            return;
        case 18:
            counted(code, 2);
            return;
        case 13:
            stream_ += static_cast<char>(code);
            return;
        case 14:
            stream_ += '\x0E';
            while (unsigned char first = byte()) {
                if (smallInteger(first))
                    first = byte();
                if (first != 1)
                    throw Unreadable{};
                stream_ += '\x01';
                properties();
            }
            stream_ += '\0';
            return;
        case 15:
            stream_ += static_cast<char>(code);
            copy(4);
            return;
        case 16:
        case 17:
        case 21:
            stream_ += static_cast<char>(code);
            copy(8);
            return;
        case 19: {
            const std::uint64_t low = littleEndian(4);
            const std::uint64_t high = littleEndian(4);
            integer(static_cast<std::int64_t>(high << 32 | low));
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
    std::size_t rootClassAt_ = 0;  // after the root's flags, if any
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
