// The value codes, object flags and collections that later versions of the form designer write, both ways.

#include "form/Conversions.h"
#include "form/FormTree.h"

#include "FormBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quillbox {
namespace {

using namespace testsupport;

// The count is in bytes and takes four of them, lowest first: longString("ab") is 0C 02 00 00 00
// and then the two letters. For UTF-8 it also counts bytes, so a single é counts as 2.
std::string counted(char code, std::string_view bytes)
{
    return code + le(static_cast<std::uint32_t>(bytes.size()), 4) + std::string(bytes);
}

std::string longString(std::string_view s) { return counted('\x0C', s); }
std::string utf8String(std::string_view s) { return counted('\x14', s); }

// Here the count is in 16-bit units, not bytes: U+1F600 counts as 2 and takes four bytes of
// payload. Units are copied one by one, so a lone surrogate can be built too.
std::string wideString(std::u16string_view units)
{
    std::string out = "\x12" + le(static_cast<std::uint32_t>(units.size()), 4);
    for (const char16_t u : units)
        out += le(u, 2);
    return out;
}

// The value's own bytes are copied, so negative zero, infinities and NaNs keep their exact bits.
// They come out in the byte order of the machine, which has to be little-endian to match the
// format.
template <typename T>
std::string bitsOf(char code, T value)
{
    std::string out(1, code);
    out.resize(1 + sizeof value);
    std::memcpy(out.data() + 1, &value, sizeof value);
    return out;
}

// The low half goes first, so the eight bytes stand lowest first as a whole. For 2147483648 the
// low half is 80000000 in hex and the high half is zero.
std::string int64(std::int64_t v)
{
    return "\x13" + le(static_cast<std::uint32_t>(v), 4) + le(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32), 4);
}

// The payload is a 64-bit integer that counts ten-thousandths: 125000 stands for 12.5. The code
// that int64 puts in front is dropped in favour of this one.
std::string currency(std::int64_t v)
{
    return "\x10" + int64(v).substr(1);
}

// The text is only what follows "P = "; formWith and textWith put the two members into otherwise
// equal forms.
struct ValueCase {
    std::string value;  // code and payload
    std::string text;
};

// The same pair is used in both directions, so what the writer prints for a code must also be what
// makes the reader choose that code again.
TEST(LaterCodes, EachValueCodeBothWays)
{
    // These two lie on either side of what a short string can hold. Up to 255 characters a long
    // string needs its L, or it would read back as a short one; from 256 on the quotes alone
    // already mean a long string.
    const std::string s255(255, 's'), s256(256, 's');
    // A wide string gets its W only when none of its units is above 255: W'abc' needs it, while in
    // 'a'#9679'b' the 9679 already makes the string wide. Floats appear with the fewest digits
    // that read back to the same bits, hence 1e-45s for 1.4e-45f. The 64-bit integers start just
    // outside the 32-bit range, since smaller ones read to shorter codes.
    const ValueCase cases[] = {
        {int8(-128), "-128"},
        {longString(""), "L''"},
        {longString("a'b"), "L'a'#39'b'"},
        {longString(s255), "L'" + s255 + "'"},
        {longString(s256), "'" + s256 + "'"},
        {"\x0D", "nil"},
        {bitsOf('\x0F', 519.0f), "519s"},
        {bitsOf('\x0F', -0.0f), "-0s"},
        {bitsOf('\x0F', 1.4e-45f), "1e-45s"},
        {bitsOf('\x0F', 3.4028235e38f), "3.4028235e+38s"},
        {bitsOf('\x0F', 0.1f), "0.1s"},
        {currency(0), "0c"},
        {currency(125000), "12.5c"},
        {currency(-1), "-0.0001c"},
        {currency(INT64_MAX), "922337203685477.5807c"},
        {currency(INT64_MIN), "-922337203685477.5808c"},
        {bitsOf('\x11', 43018.4691765625), "43018.4691765625d"},
        {bitsOf('\x11', 0.0), "0d"},
        {wideString(u""), "W''"},
        {wideString(u"abc"), "W'abc'"},
        {wideString(u"It's \u00E9"), "W'It'#39's '#233"},
        {wideString(u"a\u25CFb"), "'a'#9679'b'"},
        {wideString(u"\U0001F600"), "#55357#56832"},
        {wideString(std::u16string(1, char16_t(0xD800)) + u"x"), "#55296'x'"},
        {wideString(std::u16string(1, char16_t(0xDC00))), "#56320"},
        {int64(2147483648LL), "2147483648"},
        {int64(-2147483649LL), "-2147483649"},
        {int64(INT64_MAX), "9223372036854775807"},
        {int64(INT64_MIN), "-9223372036854775808"},
        {utf8String(""), "U''"},
        {utf8String("abc"), "U'abc'"},
        {utf8String("\xC3\xA9t\xC3\xA9"), "U#233't'#233"},
        {utf8String("\xF0\x9F\x98\x80"), "U#55357#56832"},
        {utf8String("\xED\xA0\x80"), "U#55296"},
        {bitsOf('\x15', 0.1), "0.1r"},
        {bitsOf('\x15', 2.0), "2r"},
        {bitsOf('\x15', -1e300), "-1e+300r"},
        {bitsOf('\x15', 5e-324), "5e-324r"},
        {ident(".Owner"), ".Owner"},
        {ident("Form2.Table1"), "Form2.Table1"},
        {ident("Nil"), "Nil"},
        // Dotted names whose first part is one of the words that alone are values.
        {ident("False.Table1"), "False.Table1"},
        {ident("True.A.b"), "True.A.b"},
        {ident("nil.Owner"), "nil.Owner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formToText(formWith(c.value)), textWith(c.text));
        // Compared as hex so that a mismatch shows which bytes differ; the raw forms are not
        // printable.
        EXPECT_EQ(hexOf(textToForm(textWith(c.text))), hexOf(formWith(c.value)));
    }
}

// The text the designer writes for values whose own code its text cannot name reads to the canonical codes.
TEST(LaterCodes, DesignerNotationsReadToTheCanonicalCodes)
{
    // Only reading is tested, since the writer prints these values in another notation. Letters
    // count in either case. A plus joins parts whether it ends a line or begins the next, and the
    // joined string has one code: the letter on the first part holds for all of them, and one unit
    // above 255 in any part makes the whole string wide.
    const ValueCase cases[] = {
        {str(""), "''"},                                     // an empty wide string
        {str("abc"), "'abc'"},                               // a UTF-8 or wide string of plain characters
        {wideString(u"\u00E9\u25CF"), "#233#9679"},          // a UTF-8 string
        {str("\xE9"), "#233"},
        {extended("0000000000000080FF3F"), "1.000000000000000000"},
        {extended("00000000000000C0FF3F"), "1.500000000000000000"},
        {int8(5), "5"},                                      // a 64-bit integer that fits fewer bytes
        {bitsOf('\x0F', 2.5f), "2.5S"},
        {currency(10000), "1.00000C"},
        {wideString(u"ab"), "w'a' + 'b'"},
        {wideString(u"a\u25CF"), "'a' +\r\n    #9679"},
        {longString("ab"), "L'a' +\r\n  'b'"},
        {str("ab"), "'a'\r\n  + 'b'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexOf(textToForm(textWith(c.text))), hexOf(formWith(c.value)));
    }
}

// The header is the object's opening line without indentation or line break. It must contain "B:
// TB", which the test replaces to get the header of a root.
struct FlagsCase {
    std::string flags;  // the flags byte and its position value, if any
    std::string header;
};

TEST(LaterCodes, ObjectFlagsBothWays)
{
    // The low three bits combine freely: 1 is inherited, 2 says that a position follows, 4 is
    // inline. So F6 is inline with a position and F7 has all three. The position is an ordinary
    // integer value in the shortest code that holds it: -128 takes one byte, 300 two and 70000
    // four.
    const FlagsCase cases[] = {
        {"\xF1", "inherited B: TB"},
        {"\xF4", "inline B: TB"},
        {"\xF2" + int8(1), "object B: TB [1]"},
        {"\xF2" + int8(-128), "object B: TB [-128]"},
        {"\xF3" + int16(300), "inherited B: TB [300]"},
        {"\xF6" + int32(70000), "inline B: TB [70000]"},
        {"\xF5", "inherited inline B: TB"},
        {"\xF7" + int8(0), "inherited inline B: TB [0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // The property behind the flags shows that the reader stops after the position and takes
        // up the object's own bytes at the right place.
        const std::string child = c.flags + object("TB", "B", prop("X", int8(1)));
        const std::string form = formFile(object("TA", "A", {}, child));
        const std::string text = "object A: TA\r\n  " + c.header + "\r\n    X = 1\r\n  end\r\nend\r\n";
        EXPECT_EQ(formToText(form), text);
        EXPECT_EQ(hexOf(textToForm(text)), hexOf(form));
        // The root carries flags too; the resource name stays the class name.
        std::string header = c.header;
        // The 5 is the length of "B: TB". The root takes the name and class of the outer object
        // while its flags and position stay as they are.
        header.replace(header.find("B: TB"), 5, "A: TA");
        const std::string root = formFile(c.flags + object("TA", "A"), "TA");
        EXPECT_EQ(formToText(root), header + "\r\nend\r\n");
        EXPECT_EQ(hexOf(textToForm(header + "\r\nend\r\n")), hexOf(root));
    }
    // Keywords in any case, without an object name, and properties named like the keywords.
    EXPECT_EQ(hexOf(textToForm("INHERITED TA\r\n  Inline = True\r\n  inherited = 1\r\n  INLINE TB [2]\r\n  end\r\nend")),
              hexOf(formFile("\xF1" + object("TA", "", prop("Inline", trueValue) + prop("inherited", int8(1)),
                                             "\xF6" + int8(2) + object("TB", "")),
                             "TA")));
    // The tree is checked on its own, because two conversions that lose the same flag would still
    // agree with each other.
    const FormObject root = readFormTree(formFile(object("TA", "A", {}, "\xF7" + int16(300) + object("TB", "B"))));
    // An ASSERT, not an EXPECT, since the lines below index the first child.
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_TRUE(root.children[0].inherited);
    EXPECT_TRUE(root.children[0].isInline);
    EXPECT_TRUE(root.children[0].hasPosition);
    EXPECT_EQ(root.children[0].position, 300);
}

TEST(LaterCodes, CollectionsBothWays)
{
    // This byte opens an item. If the item has an order, the order's integer value stands before
    // it.
    const std::string item = "\x01";
    // One zero ends the properties of an item and another ends the collection, which is why the
    // values close with two. The zeros are added as characters because a literal would lose them.
    // In the text the closing ">" follows the last "end" directly.
    const ValueCase cases[] = {
        {std::string("\x0E\x00", 2), "<>"},
        {"\x0E" + item + prop("Width", int8(10)) + '\0' + item + '\0' + '\0',
         "<\r\n    item\r\n      Width = 10\r\n    end\r\n    item\r\n    end>"},
        {"\x0E" + int8(3) + item + '\0' + int32(100000) + item + '\0' + '\0',
         "<\r\n    item [3]\r\n    end\r\n    item [100000]\r\n    end>"},
        {"\x0E" + item + prop("Items", "\x0E" + item + prop("Caption", str("&C++")) + '\0' + '\0') + '\0' + '\0',
         "<\r\n    item\r\n      Items = <\r\n        item\r\n          Caption = '&C++'\r\n        end>\r\n    end>"},
        {list({"\x0E" + std::string(1, '\0'), int8(1)}), "(\r\n    <>\r\n    1)"},
        // Only "end" closes an item's properties, so unlike an object's they may be named "object".
        {"\x0E" + item + prop("Object", int8(1)) + prop("object.Tag", int8(2)) + '\0' + '\0',
         "<\r\n    item\r\n      Object = 1\r\n      object.Tag = 2\r\n    end>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formToText(formWith(c.value)), textWith(c.text));
        EXPECT_EQ(hexOf(textToForm(textWith(c.text))), hexOf(formWith(c.value)));
    }
    // Index 2 is the case with the orders 3 and 100000; a case inserted above it would break the
    // checks below.
    const FormObject root = readFormTree(formWith(cases[2].value));
    const FormValue& v = root.property("P")->value;
    ASSERT_EQ(v.kind, FormValueKind::Collection);
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_TRUE(v.items[1].hasOrder);
    EXPECT_EQ(v.items[1].order, 100000);
}

// The input is a binary form in one test and a text in the other; the message must match whole.
struct Refusal {
    std::string input;
    std::string message;
};

TEST(LaterCodes, FormsTheTextCannotCarryAreRefused)
{
    // A flags byte without any flag (F0) is refused just like one with a bit beyond the three
    // known. A 64-bit position is refused even though it holds 1. A surrogate pair encoded as two
    // three-byte sequences is refused because its text, #55357#56832, would read back as the four
    // bytes F0 9F 98 80; a lone surrogate has no such double. The identifier nil is refused
    // because that word reads back as the nil value, while "Nil" and "nil.Owner" stay identifiers.
    const Refusal cases[] = {
        {formWith("\x16"), "Unsupported property value type 22"},
        {formWith("\xFF"), "Unsupported property value type 255"},
        {formFile(object("TA", "A", {}, "\xF8" + object("TB", ""))), "Unsupported object flags 248"},
        {formFile(object("TA", "A", {}, "\xF9" + object("TB", ""))), "Unsupported object flags 249"},
        {formFile(object("TA", "A", {}, "\xF0" + object("TB", ""))), "Unsupported object flags 240"},
        {formFile(object("TA", "A", {}, "\xF2" + str("x") + object("TB", ""))), "Child position is not an integer"},
        {formFile(object("TA", "A", {}, "\xF2" + int64(1) + object("TB", ""))), "Child position is not an integer"},
        {formWith("\x0E" + str("1") + std::string("\x01\x00\x00", 3)), "Collection item order is not an integer"},
        {formWith(std::string("\x0E\x02\x01\x02\x00\x00", 6)), "Collection item order is not an integer"},
        {formWith(utf8String("\xC3")), "Invalid UTF-8 string"},
        {formWith(utf8String("\xC0\x80")), "Invalid UTF-8 string"},
        {formWith(utf8String("\xED\xA0\xBD\xED\xB8\x80")), "Invalid UTF-8 string"},
        {formWith(bitsOf('\x0F', std::numeric_limits<float>::infinity())), "Unsupported floating point value 0000807F"},
        {formWith(bitsOf('\x15', std::numeric_limits<double>::quiet_NaN())),
         "Unsupported floating point value 000000000000F87F"},
        {formWith(ident("nil")), "'nil' is not a valid identifier"},
        {formWith(ident(".")), "'.' is not a valid identifier"},
        {formWith(ident("..Owner")), "'..Owner' is not a valid identifier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The content stands for an earlier result: a refused conversion must leave the caller's
        // string untouched.
        std::string out = "kept";
        EXPECT_EQ(messageOf([&] { ConvertFormToText(c.input, out); }), c.message);
        EXPECT_EQ(out, "kept");
        // The tree reader must refuse the same forms with the same words, although no text is
        // written there.
        EXPECT_EQ(messageOf([&] { readFormTree(c.input); }), c.message);
    }
}

// A string too long for one line of the text is written in parts of 64, as the designer writes all long ones.
TEST(LaterCodes, StringsTooLongForOneLineAreWrittenInParts)
{
    // Both are past the limit of 4094 characters a line: the x's by their number, the 1000 wide
    // units because each is written as the five characters of "#9679".
    const std::string x4095(4095, 'x');
    std::u16string wide(1000, u'\u25CF');
    for (const std::string& value : {longString(x4095), utf8String(x4095), wideString(wide)}) {
        // The first eight bytes, with the code and the count, are enough to tell the values apart;
        // the whole would fill the output with thousands of digits.
        SCOPED_TRACE(hexOf(value.substr(0, 8)));
        const std::string form = formWith(value);
        const std::string text = formToText(form);
        EXPECT_EQ(textToForm(text), form);
        std::string designer;
        ConvertFormToDesignerText(form, designer);
        // Once a string has to be split, the canonical text and the designer's text must be the
        // same, so there is one way of splitting and not two.
        EXPECT_EQ(text, designer);
        // The 34 characters are the object line with its break (22), "  P = " (6), a break (2) and
        // the indentation (4): the value starts on a line of its own.
        EXPECT_EQ(text.substr(0, 34), "object Form1: TForm1\r\n  P = \r\n    ");
    }
    // One that fits stays on its line.
    const std::string fits(4094 - 8, 'x');
    EXPECT_EQ(formToText(formWith(longString(fits))), textWith("'" + fits + "'"));
}

TEST(LaterCodes, TextReaderRefusals)
{
    const Refusal cases[] = {
        {textWith("1.00001c"), "'1.00001c' is not a valid floating point value"},
        {textWith("1E5c"), "'1E5c' is not a valid floating point value"},
        {textWith("922337203685477.5808c"), "'922337203685477.5808c' is not a valid floating point value"},
        {textWith("1e39s"), "'1e39s' is not a valid floating point value"},
        {textWith("L#9679"), "Invalid string constant on line 2"},
        {textWith("#1114112"), "Invalid string constant on line 2"},
        {textWith("'a' + 1"), "Invalid property value on line 2"},
        {textWith("X'a'"), "Identifier expected on line 2"},
        {textWith(". 5"), "Identifier expected on line 2"},
        {textWith("<\r\n  1>"), "ITEM expected on line 3"},
        {textWith("<\r\n  item [x]\r\n  end>"), "Integer expected on line 3"},
        {textWith("<\r\n  item [1\r\n  end>"), "'']'' expected on line 4"},
        {"object A: TA [\r\nend", "Integer expected on line 2"},
        {"object A: TA\r\n  inherited B: TB\r\n  end\r\n  X = 1\r\nend", "OBJECT expected on line 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string out = "kept";
        EXPECT_EQ(messageOf([&] { ConvertTextToForm(c.input, out); }), c.message);
        EXPECT_EQ(out, "kept");
        // The check without output must agree with the conversion on every refusal, line number
        // included.
        EXPECT_EQ(messageOf([&] { checkTextForm(c.input); }), c.message);
    }
}

// A set line of the longest length the text reader takes is written and read; one character more is refused.
TEST(LaterCodes, SetLineAtTheLineLimit)
{
    // Builds the value and its text side by side, so both always have the same members. A member
    // is a short string and can have at most 255 characters, hence the sixteen of them to fill a
    // line; only the last one varies in length.
    const auto setOf = [](std::size_t lastLength) {
        std::pair<std::string, std::string> valueAndText{"\x0B", "["};
        for (int k = 0; k < 16; ++k) {
            const std::string member = k < 15 ? std::string(255, static_cast<char>('a' + k)) : std::string(lastLength, 'z');
            valueAndText.first += shortString(member);
            valueAndText.second += (k ? ", " : "") + member;
        }
        // The zero ends the set as the bracket ends its text.
        valueAndText.first += '\0';
        valueAndText.second += ']';
        return valueAndText;
    };
    // "  P = [", 15 members of 255 and their 15 separators, the last member, "]".
    const std::size_t last = 4094 - (7 + 15 * 257 + 1);
    const auto [value, text] = setOf(last);
    // The 6 is "  P = "; the opening bracket already belongs to the text.
    ASSERT_EQ(6 + text.size(), 4094u);
    EXPECT_EQ(formToText(formWith(value)), textWith(text));
    EXPECT_EQ(textToForm(textWith(text)), formWith(value));
    const auto longer = setOf(last + 1);
    // Writer and reader share the limit but word it differently: the writer names the property,
    // the reader the line.
    EXPECT_EQ(messageOf([&] { formToText(formWith(longer.first)); }), "Value of P too long for one line");
    EXPECT_EQ(messageOf([&] { textToForm(textWith(longer.second)); }), "Line too long on line 2");
}

// The text reader takes a whole file as the designer writes it.
TEST(LaterCodes, TextReaderTakesDesignerFilesAsTheyStand)
{
    // The position 0 must be kept as a position, since it differs from having none.
    const std::string expected = formFile(
        "\xF1" + object("TForm1", "Form1",
                        prop("Caption", str("Hello world")) + prop("Scale", extended("0000000000000080FF3F"))
                            + prop("Link", "\x0D") + prop("SynEdit.Highlighter", ident(".Owner"))
                            + prop("Hint", wideString(u"\u25CF x")),
                        "\xF6" + int8(0) + object("TFrame2", "Frame2")),
        "TFORM1");
    // Written with bare line feeds, which the loop below turns into each kind of break.
    const std::string body = "inherited Form1: TForm1\n  Caption = \n    'Hello ' +\n    'world'\n"
                             "  Scale = 1.000000000000000000\n  Link = nil\n  SynEdit.Highlighter = .Owner\n"
                             "  Hint = #9679' x'\n  inline Frame2: TFrame2 [0]\n  end\nend\n";
    for (const std::string& breaks : {std::string("\r\n"), std::string("\n"), std::string("\r")}) {
        std::string text = body;
        // The search goes on behind the inserted break. Starting one character further instead
        // would find the line feed of the "\r\n" just put in, and the loop would never end.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + breaks.size()))
            text.replace(at, 1, breaks);
        SCOPED_TRACE(hexOf(breaks));
        EXPECT_EQ(hexOf(textToForm(text)), hexOf(expected));
        // The mark is not part of the form, so a text of plain ASCII gives the same bytes with it
        // and without it.
        EXPECT_EQ(hexOf(textToForm("\xEF\xBB\xBF" + text)), hexOf(expected));
    }
    // Line numbers count every kind of break.
    EXPECT_EQ(messageOf([] { textToForm("object A: TA\r  B\n  C\r\n  D =\rend"); }), "''='' expected on line 3");
    // UTF-8 names after a byte order mark; the text of such a form starts with one again.
    const std::string utf8 = formFile(object("TForm\xC3\xA9", "Bo\xC3\xAEte", prop("Caption", str("x"))));
    const std::string utf8Text = "\xEF\xBB\xBFobject Bo\xC3\xAEte: TForm\xC3\xA9\r\n  Caption = 'x'\r\nend\r\n";
    EXPECT_EQ(textToForm(utf8Text), utf8);
    EXPECT_EQ(formToText(utf8), utf8Text);
    // Without its three-byte mark the same text is not taken as UTF-8, and the first byte of the é
    // or î in a name is no letter there.
    EXPECT_EQ(messageOf([&] { textToForm(utf8Text.substr(3)); }), "Identifier expected on line 1");
    // Quoted UTF-8 in a wide string of a file with a byte order mark is read as its characters.
    EXPECT_EQ(hexOf(textToForm("\xEF\xBB\xBF" + textWith("'\xC3\xA9'#9679"))), hexOf(formWith(wideString(u"\u00E9\u25CF"))));
    // Bytes that are not UTF-8 stand for the units of their codes.
    EXPECT_EQ(hexOf(textToForm("\xEF\xBB\xBF" + textWith("'a\xE9'#9679"))), hexOf(formWith(wideString(u"a\u00E9\u25CF"))));
}

// The designer's text: long strings in parts of 64 joined by " +" on lines one level deeper.
TEST(LaterCodes, DesignerTextSplitsLongStrings)
{
    const std::string s100(100, 'x');
    // The lengths try the boundary: 64 characters stay on the property's line, while 65 and more
    // move to lines of their own.
    const std::string form = formFile(object(
        "TForm1", "Form1",
        prop("Caption", str(s100)) + prop("Hint", str(std::string(64, 'y')))
            + prop("Lines", list({str(s100)})) + prop("W", wideString(std::u16string(70, u'\u25CF')))
            + prop("E", longString(std::string(65, 'e')))));
    std::string text;
    ConvertFormToDesignerText(form, text);
    // Parts are counted in units of the string, not in characters of text: 70 units split into 64
    // and 6, although the first part alone is 320 characters long.
    const std::string wideParts = [] {
        std::string first, second;
        for (int k = 0; k < 64; ++k)
            first += "#9679";
        for (int k = 0; k < 6; ++k)
            second += "#9679";
        return "    " + first + " +\r\n    " + second;
    }();
    // Inside a list the value starts with an empty line that still carries its indentation, and
    // the parts go one level deeper. The L stands on the first part only.
    EXPECT_EQ(text, "object Form1: TForm1\r\n"
                    "  Caption = \r\n    '" + std::string(64, 'x') + "' +\r\n    '" + std::string(36, 'x') + "'\r\n"
                    "  Hint = '" + std::string(64, 'y') + "'\r\n"
                    "  Lines = (\r\n    \r\n      '" + std::string(64, 'x') + "' +\r\n      '" + std::string(36, 'x') + "')\r\n"
                    "  W = \r\n" + wideParts + "\r\n"
                    "  E = \r\n    L'" + std::string(64, 'e') + "' +\r\n    'e'\r\n"
                    "end\r\n");
    // The joined parts give the original codes again, so the split leaves no trace in the form.
    EXPECT_EQ(textToForm(text), form);
}

} // namespace
} // namespace quillbox

namespace quillbox {
namespace {

using namespace testsupport;

// The designer's own text has no letter for a UTF-8 string or an empty wide string: it says what the designer
// reads, and those strings read back with the codes the designer would give them. Every other letter stays.
TEST(LaterCodes, DesignersOwnNotationsLeaveOutOurLetters)
{
    // A third member is needed here because this text drops letters, so the value read back may
    // have another code than the one written.
    struct DesignerCase {
        std::string value;
        std::string text;
        std::string readBack;
    };
    // What reads back depends on the characters: plain UTF-8 text becomes a short string, and one
    // unit above 255 makes it wide. A wide string loses its W only when it is empty; W'abc' keeps
    // it and its code.
    const DesignerCase cases[] = {
        {utf8String("abc"), "'abc'", str("abc")},
        {utf8String(""), "''", str("")},
        {utf8String("\xC3\xA9\xE2\x97\x8F"), "#233#9679", wideString(u"\u00E9\u25CF")},
        {wideString(u""), "''", str("")},
        {wideString(u"abc"), "W'abc'", wideString(u"abc")},
        {wideString(u"a\u25CF"), "'a'#9679", wideString(u"a\u25CF")},
        {longString("ab"), "L'ab'", longString("ab")},
        {bitsOf('\x0F', 519.0f), "519s", bitsOf('\x0F', 519.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string own;
        ConvertFormToDesignerText(formWith(c.value), own, Notations::DesignersOwn);
        EXPECT_EQ(own, textWith(c.text));
        EXPECT_EQ(hexOf(textToForm(own)), hexOf(formWith(c.readBack)));
    }
    // The other designer's text and the canonical text keep our letters.
    std::string ours;
    // Without the third argument the letters stay, so such a text reads back to the code it was
    // written from.
    ConvertFormToDesignerText(formWith(utf8String("abc")), ours);
    EXPECT_EQ(ours, textWith("U'abc'"));
    EXPECT_EQ(formToText(formWith(wideString(u""))), textWith("W''"));
}

} // namespace
} // namespace quillbox
