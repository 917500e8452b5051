// The text reader over a text read in chunks: the very bytes, and the very failures with their messages, of the
// reader over the text held whole, wherever the chunks end (inside names, numbers, strings and the digits of
// binary blocks, between CR and LF, inside strings joined over many lines and read again as units).

#include "base/ByteSource.h"
#include "form/Conversions.h"

#include "FormBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbox {
namespace {

using namespace testsupport;
using namespace std::string_literals;

// Holds the outcome of one conversion, so that a run over the whole text and a run in chunks can
// be set side by side. Test texts start as a binary form built from pieces, are turned into text,
// then altered or cut. Each goes once through the reader over the text held whole, which gives the
// expected outcome, and once per chunk size through the chunked one. After a failure only the
// messages are compared, so form counts for nothing then.
struct Converted {
    std::string form;
    std::string message;  // "(no error)" when it converted
};

Converted whole(const std::string& text, RestOfText rest)
{
    Converted c;
    c.message = messageOf([&] { ConvertTextToForm(text, c.form, rest); });
    return c;
}

// The lambda lets messageOf turn an Error into its message, while c outlives the sink that is
// given c.form to fill.
Converted inChunks(const std::string& text, RestOfText rest, std::size_t chunk)
{
    Converted c;
    MemorySource source(text);
    ChunkedInput input(source, chunk);
    StringSink sink(c.form);
    c.message = messageOf([&] { ConvertTextToForm(input, sink, rest); });
    return c;
}

// The expected outcome comes from whole() and not from a written message, so a change of wording
// in the reader needs no change here.
void expectSameInChunks(const std::string& text, const std::string& what, RestOfText rest = RestOfText::Refused)
{
    const Converted expected = whole(text, rest);
    // A chunk of 1 ends after every byte, so no token of two bytes or more escapes a cut. 4093 is
    // prime, so its ends drift against power-of-two sizes.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4093}, std::size_t{10000},
                                    std::size_t{1} << 20}) {
        const Converted got = inChunks(text, rest, chunk);
        EXPECT_EQ(got.message, expected.message) << what << ", chunk " << chunk;
        if (expected.message == "(no error)") {
            // A plain == inside EXPECT_TRUE keeps a mismatch from printing both forms in full; the
            // sizes are shown instead.
            EXPECT_TRUE(got.form == expected.form) << what << ", chunk " << chunk << ": " << got.form.size()
                                                   << " bytes against " << expected.form.size();
        }
    }
}

// The length counts bytes, not characters: "café " is 5 characters but is counted as 6.
std::string utf8String(const std::string& bytes)
{
    return "\x14" + le(static_cast<std::uint32_t>(bytes.size()), 4) + bytes;
}

std::string manyObjects(int count)
{
    std::string children;
    for (int k = 0; k < count; ++k)
        children += object("TLabel", "Label" + std::to_string(k),
                           prop("Caption", str("a caption of label " + std::to_string(k)))
                               + prop("Left", int16(k)) + prop("Font.Height", int32(-11 - k))
                               + prop("Width", extended("0000000000000080FF3F")) + prop("Visible", trueValue));
    return children;
}

// A form with every kind of value, long ones among them, of some hundred KB of text.
std::string everyKindOfValue()
{
    // The 3000 rounds alternate a three-byte character with six bytes of "café ", giving 13500
    // bytes.
    std::string utf8;
    for (int k = 0; k < 3000; ++k)
        utf8 += k % 2 ? "caf\xC3\xA9 " : "\xE2\x82\xAC";
    // Literals holding "\0" need the s suffix, or they would end at the zero. In Items, "\0\x01"
    // closes the first item's properties and opens the second item; "\0\0" closes that item and
    // then the collection. "L\xE9" is split from "a" because the escape would otherwise take the a
    // as a further hex digit.
    return formFile(object(
        "TForm1", "Form1",
        prop("Picture.Data", binary(bytesCounting(60000))) + prop("Text", longStringOf(bytesCounting(20000)))
            + prop("Wide", wideStringOfUnits(20000)) + prop("Utf8", utf8String(utf8))
            + prop("Anchors", set({"akLeft", "akTop", "akRight"}))
            + prop("List", "\x01" + int8(1) + int32(-70000) + falseValue + str("x") + "\0"s)
            + prop("Items", "\x0E\x01" + prop("Data", binary(bytesCounting(9000))) + "\0\x01"s + prop("X", int8(1))
                                + "\0\0"s),
        manyObjects(400) + object("TLabel", "L\xE9" "a")));
}

std::string withLineEnds(const std::string& text, const std::string& end)
{
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // At the last character compare sees one character only, so it cannot match or run past
        // the end. A lone CR or LF is copied as it is.
        if (text.compare(k, 2, "\r\n") == 0) {
            out += end;
            ++k;
        } else {
            out += text[k];
        }
    }
    return out;
}

TEST(TextInChunks, GivesTheBytesOfTheTextHeldWhole)
{
    const std::string form = everyKindOfValue();
    std::string designers;
    ConvertFormToDesignerText(form, designers);  // long strings split into parts joined by "+" over many lines
    std::string designersOwn;
    ConvertFormToDesignerText(form, designersOwn, Notations::DesignersOwn);
    const std::string text = formToText(form);
    // Above 200000 bytes, even chunks of 10000 end at least 20 times inside the text.
    ASSERT_GT(text.size(), 200000u);
    // An offset into text only, not into the designer's texts. It lies after the indentation of
    // Label200, so what is inserted there becomes a sibling between Label199 and Label200.
    const std::size_t middle = text.find("object Label200");
    struct Case {
        const char* what;
        std::string text;
    };
    // The runs of 20000 line feeds are longer than a chunk of 10000, so a gap between tokens or
    // string parts can span whole chunks. The inherited case replaces the first line of text, up
    // to its CR LF, with its own header after a byte order mark.
    const std::vector<Case> cases = {
        {"the text", text},
        {"the designer's text", designers},
        {"the designer's own notations", designersOwn},
        {"lines ended by LF", withLineEnds(designers, "\n")},
        {"lines ended by CR", withLineEnds(designers, "\r")},
        {"many blank lines, blanks and tabs", text.substr(0, middle) + std::string(30000, '\n')
                                                  + std::string(3000, ' ') + "\t\r\n" + text.substr(middle)},
        {"long lines", withLineEnds(designers, std::string(3000, ' ') + "\r\n")},
        {"inherited and inline objects", "\xEF\xBB\xBF" "inherited Form1: TForm1\r\n"
                                             + text.substr(text.find("\r\n") + 2, middle - text.find("\r\n") - 2)
                                             + "inherited inline Frame1: TFrame1\r\n  Tag = 1\r\nend\r\n"
                                             + "inline Frame2: TFrame1\r\nend\r\n" + text.substr(middle)},
        {"a string joined from parts with their letters",
         text.substr(0, middle) + "  object S: TS\r\n    Caption = 'a' +\r\n" + std::string(20000, '\n')
             + "      U'b' + W'c'#300 +\r\n      'd'\r\n    Hint = 'plain' +\r\n" + std::string(3000, ' ')
             + "\r\n 'joined'\r\n  end\r\n" + text.substr(middle)},
    };
    for (const auto& c : cases) {
        // Without this check a text that failed both ways with one message would pass, and no
        // bytes would be compared.
        EXPECT_EQ(whole(c.text, RestOfText::Refused).message, "(no error)") << c.what;
        expectSameInChunks(c.text, c.what);
    }
}

TEST(TextInChunks, FailsWhereTheTextHeldWholeFailsWithTheSameMessage)
{
    const std::string text = formToText(everyKindOfValue());
    const std::size_t lastEnd = text.rfind("end\r\n");
    const std::size_t middle = text.find("object Label200");
    // Cut anywhere: inside a value, a name, a binary block, between CR and LF.
    for (std::size_t at = 1; at < text.size(); at += text.size() / 97)
        expectSameInChunks(text.substr(0, at), "cut at " + std::to_string(at));
    // These cuts land among the 120000 hex digits of Picture.Data, in the long wide string, and
    // after the first letter of the root's closing "end".
    for (const std::size_t at : {text.find("Picture.Data") + 5000, text.find("Wide") + 3000, lastEnd + 1})
        expectSameInChunks(text.substr(0, at), "cut at " + std::to_string(at));
    expectSameInChunks(text.substr(0, middle) + std::string(5000, 'x') + "\r\n" + text.substr(middle), "a line too long");
    const std::string crLines = withLineEnds(text, "\r");
    // Searched for again because each line before it is one byte shorter here than in text.
    const std::size_t crMiddle = crLines.find("object Label300");
    expectSameInChunks(crLines.substr(0, crMiddle) + std::string(5000, 'x') + "\r" + crLines.substr(crMiddle),
                       "a line too long among lines ended by CR");
    // Placed just before the root's "end", so nearly the whole text is read before the bad value
    // is met.
    expectSameInChunks(text.substr(0, lastEnd) + "  Q = %\r\n" + text.substr(lastEnd), "a bad value near the end");
    expectSameInChunks(text + std::string(20000, '\n') + " x", "text after the root object");
    expectSameInChunks(text + std::string(20000, '\n') + " x", "text after the root object, ignored",
                       RestOfText::Ignored);
    // The L comes in the first part, while #300, above 255, follows more than 9000 bytes later,
    // over two chunks of 4093 further on.
    expectSameInChunks(text.substr(0, middle) + "  object S: TS\r\n    Caption = L'a' +\r\n" + std::string(9000, '\n')
                           + " #300\r\n  end\r\n" + text.substr(middle),
                       "a long string with a wide character");
}

} // namespace
} // namespace quillbox
