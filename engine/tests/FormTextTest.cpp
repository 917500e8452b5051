/*
 * Checks the conversion between binary forms and their text in both directions, from single values
 * up to whole forms. Most tests build bytes with the FormBytes helpers, set a text beside them and
 * convert one into the other; formWith and textWith wrap a single value as property P of the same
 * small form. The failure tables also run the checking functions, which must give the same message
 * as the conversion they stand for. Conversions append to the output on success and leave it alone
 * on failure, which is why many tests start with "kept".
 */
#include "float80/ExtendedFloat.h"
#include "form/Conversions.h"

#include "FormBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillbox {
namespace {

using namespace testsupport;

// One row serves both directions, so its text must be exactly what the writer makes, not merely
// something the reader takes.
struct ValueCase {
    std::string value;  // code and payload
    // Follows "P = " on its line. Any further lines carry their full indentation, four blanks for
    // the first level inside the value.
    std::string text;
};

// A form repeats its floats, and their texts are kept once made: values that follow one another, come back after
// others and share their last bytes each get their own text.
TEST(FormText, RepeatedFloatsEachKeepTheirText)
{
    std::vector<ExtendedBytes> distinct;
    for (unsigned k = 0; k < 41; ++k) {
        ExtendedBytes bytes{};
        // The top bit is set because a nonzero exponent without it is refused as unsupported. The
        // product is shifted right by three and so stays clear of that bit; the last term changes
        // only low bits and is left out for each third k. For k = 15 both extra terms are zero,
        // leaving the bare top bit.
        const std::uint64_t significand = (std::uint64_t{1} << 63) | ((k % 5) * 0x9E3779B97F4A7C15ull >> 3)
                                          | (k % 3 == 0 ? 0 : k * 0x10001ull);
        // Lowest byte first, as the ten-byte format is stored.
        for (std::size_t b = 0; b < 8; ++b)
            bytes[b] = static_cast<unsigned char>(significand >> (8 * b));
        // Exponents run from 5 below to 5 above that of 1.0, and odd k sets the sign bit. For k =
        // 0 this is 3FFA, giving 0.03125; for k = 15 it is BFFE, giving -0.5.
        const unsigned top = 0x3FFFu + k % 11 - 5 + (k % 2 ? 0x8000u : 0u);
        bytes[8] = static_cast<unsigned char>(top & 0xFFu);
        bytes[9] = static_cast<unsigned char>(top >> 8);
        distinct.push_back(bytes);
    }
    // Values that differ only in their sign: zeros, the smallest denormals, near the largest value.
    for (const auto& [significand, top] : {std::pair<std::uint64_t, unsigned>{0, 0},
                                           std::pair<std::uint64_t, unsigned>{~std::uint64_t{0}, 0x7FFE},
                                           std::pair<std::uint64_t, unsigned>{1, 0}}) {
        // Three values with two signs bring the list to 47 entries.
        for (const unsigned sign : {0u, 0x8000u}) {
            ExtendedBytes bytes{};
            for (std::size_t b = 0; b < 8; ++b)
                bytes[b] = static_cast<unsigned char>(significand >> (8 * b));
            bytes[8] = static_cast<unsigned char>((top | sign) & 0xFFu);
            bytes[9] = static_cast<unsigned char>((top | sign) >> 8);
            distinct.push_back(bytes);
        }
    }
    // 01 opens a list, 05 before each ten bytes marks an extended float, and the zero added after
    // the loop closes the list.
    std::string values = "\x01";
    std::string text = "(";
    for (unsigned i = 0; i < 300; ++i) {
        // 7 and 47 have no common factor, so the steps visit all 47 entries before one comes back:
        // i = 0 takes entry 0, i = 1 entry 7, i = 47 entry 0 again. The i / 50 term shifts the
        // sequence by one after every 50 steps, so the neighbours change.
        const ExtendedBytes& bytes = distinct[(i * 7 + i / 50) % distinct.size()];
        // Each fourth step puts the value in twice running, for 375 values in all.
        for (int twice = 0; twice < (i % 4 == 0 ? 2 : 1); ++twice) {
            values += '\x05';
            values.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // The expected text is made from the bytes one value at a time, so a text handed to
            // the wrong value shows up in the comparison.
            text += "\r\n    " + formatExtendedForForm(bytes);
        }
    }
    values += '\0';
    text += ")";
    EXPECT_EQ(formToText(formWith(values)), textWith(text));
}

// Each value both ways: its text, and that text back to the same bytes.
TEST(FormText, EachValueCodeBothWays)
{
    // Sizes around the 32 bytes that fill a line: 31 stay beside the braces, 32 move to a line of
    // their own, and 33 leave one byte for a second line.
    const std::string b31 = bytesCounting(31), b32 = bytesCounting(32), b33 = bytesCounting(33);
    // Integers stand at the limits of each width. Whole floats keep ".0", since "1000" would read
    // back as an integer. Quotes and control characters become # codes, while bytes above 127 stay
    // as they are. Only True and False in exactly that spelling are the boolean codes; the
    // identifier false keeps its small letter and its own code.
    const ValueCase cases[] = {
        {int8(0), "0"},
        {int8(-11), "-11"},
        {int8(127), "127"},
        {int16(128), "128"},
        {int16(-129), "-129"},
        {int16(218), "218"},
        {int16(32767), "32767"},
        {int16(-32768), "-32768"},
        {int32(32768), "32768"},
        {int32(40000), "40000"},
        {int32(2147483647), "2147483647"},
        {int32(-2147483647 - 1), "-2147483648"},
        {extended("00000000000000C0FF3F"), "1.5"},
        {extended("2384471B47ACC5A7EE3F"), "1E-5"},
        {extended("00000000000000FA0840"), "1000.0"},
        {extended("9512E50C8A96F9910E40"), "37369.58804398148148"},
        {extended("00000000000000000000"), "0.0"},
        {extended("01000000000000000000"), "3.64519953188247E-4951"},
        {str(""), "''"},
        {str("Page1"), "'Page1'"},
        {str("It's"), "'It'#39's'"},
        {str("\t"), "#9"},
        {str("a\tb"), "'a'#9'b'"},
        {str("\r\n"), "#13#10"},
        {str("''"), "#39#39"},
        {str(std::string(1, '\0')), "#0"},
        {str("caf\xE9 \xFF"), "'caf\xE9 \xFF'"},
        {str(" two  spaces "), "' two  spaces '"},
        {ident("clTeal"), "clTeal"},
        {ident("false"), "false"},
        {ident("Form2.Table1"), "Form2.Table1"},
        {falseValue, "False"},
        {trueValue, "True"},
        {set({}), "[]"},
        {set({"fsBold"}), "[fsBold]"},
        {set({"fsBold", "fsItalic", "fsUnderline"}), "[fsBold, fsItalic, fsUnderline]"},
        {list({}), "()"},
        {list({str("a"), str("b")}), "(\r\n    'a'\r\n    'b')"},
        {list({int8(1), list({int8(2), list({})}), ident("x")}), "(\r\n    1\r\n    (\r\n      2\r\n      ())\r\n    x)"},
        {list({binary(b32)}), "(\r\n    {\r\n      " + hexOf(b32) + "})"},
        {binary(""), "{}"},
        {binary("\x0A\x1B"), "{0A1B}"},
        {binary(b31), "{" + hexOf(b31) + "}"},
        {binary(b32), "{\r\n    " + hexOf(b32) + "}"},
        {binary(b33), "{\r\n    " + hexOf(b32) + "\r\n    " + hexOf(b33.substr(32)) + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formToText(formWith(c.value)), textWith(c.text));
        EXPECT_EQ(hexOf(textToForm(textWith(c.text))), hexOf(formWith(c.value)));
    }
}

TEST(FormText, ObjectsNestWithTwoSpacesPerLevelAndUnnamedObjectsKeepNoName)
{
    // The TPage has an empty name, so its line carries the class alone, and reading that line must
    // give the empty name back.
    const std::string form = formFile(object(
        "TfmMain", "fmMain", prop("Left", int16(218)) + prop("Font.Style", set({"fsBold"})),
        object("TNotebook", "nb", prop("Align", ident("alClient")),
               object("TPage", "", prop("Caption", str("Page1")),
                      object("TTriShape", "TriShape1", prop("Shadow", trueValue))))
            + object("TButton", "btnBack", prop("OnClick", ident("btnBackClick")))));
    const std::string text = "object fmMain: TfmMain\r\n"
                             "  Left = 218\r\n"
                             "  Font.Style = [fsBold]\r\n"
                             "  object nb: TNotebook\r\n"
                             "    Align = alClient\r\n"
                             "    object TPage\r\n"
                             "      Caption = 'Page1'\r\n"
                             "      object TriShape1: TTriShape\r\n"
                             "        Shadow = True\r\n"
                             "      end\r\n"
                             "    end\r\n"
                             "  end\r\n"
                             "  object btnBack: TButton\r\n"
                             "    OnClick = btnBackClick\r\n"
                             "  end\r\n"
                             "end\r\n";
    EXPECT_EQ(formToText(form), text);
    EXPECT_EQ(textToForm(text), form);
}

TEST(FormText, HeaderIsWrittenFromTheRootClassName)
{
    const std::string form = textToForm("object fmMain: TfmMain\r\nend\r\n");
    // The first 17 bytes are 3 for the resource type, 8 for the name with its zero, 2 for flags
    // and 4 for the size. The size 21 is 4 for TPF0, 8 for the class, 7 for the name and 2 closing
    // zeros. The explicit lengths are needed because the literals contain zeros.
    EXPECT_EQ(form.substr(0, 17), std::string("\xFF\x0A\0TFMMAIN\0\x30\x10", 13) + le(21, 4));
    EXPECT_EQ(form.substr(17), "TPF0" + object("TfmMain", "fmMain"));
    // Only the letters a-z change.
    EXPECT_EQ(textToForm("object T_a9z\r\nend").substr(3, 6), std::string("T_A9Z\0", 6));
}

TEST(FormText, HeaderFieldsOtherThanTheNameLengthAreNotChecked)
{
    const std::string root = object("TForm1", "Form1", prop("Left", int8(0)));
    const std::string canonical = formFile(root);
    // The resource name has the same length as the real one, which keeps the offsets below right:
    // 3 type bytes and 7 for the name put the flags at 10 and 11 and the size at 12.
    std::string odd = formFile(root, "tform1");
    odd[10] = '\x00';
    odd[11] = '\x00';  // flags
    // The form's real size is 26; here the header claims at least 127.
    odd[12] = '\x7F';  // data size
    EXPECT_EQ(formToText(odd), formToText(canonical));
    // A one-letter name moves the rest of the header forward, so the reader must find it by the
    // name's end and not at a fixed offset.
    EXPECT_EQ(formToText(formFile(root, "X")), formToText(canonical));
    // Bytes after the root object are ignored and not written back.
    EXPECT_EQ(textToForm(formToText(canonical + "trailing")), canonical);
}

TEST(FormText, SmallestIntegerCodesAreWrittenWhateverCodeWasRead)
{
    // The text has no place for the width, so a form that stored 5 in four bytes does not come
    // back byte for byte.
    const std::string wide = formWith(int32(5));
    EXPECT_EQ(formToText(wide), textWith("5"));
    EXPECT_EQ(textToForm(textWith("5")), formWith(int8(5)));
}

// Used for binary input and for text alike; the message must match in full.
struct FailureCase {
    std::string input;
    std::string message;
};

TEST(FormText, BinaryInputThatCannotBeConverted)
{
    const std::string good = formWith(int8(1));
    std::string badType = good;
    // The second byte belongs to the resource type, FF 0A in a good file.
    badType[1] = '\x0B';
    std::string badSignature = good;
    // Found by search, as its offset depends on the length of the resource name.
    badSignature[good.find("TPF0")] = 'X';
    const std::string longName(76, 'N');
    // "\x00" becomes an empty string, so the type 0 reported is the zero that ends the properties;
    // likewise "\x0E\x00" is one byte, and the zeros after it close the collection and the
    // properties until the input runs out. The three floats are an infinity, a NaN and a number
    // without its top significand bit. The identifiers True and End are refused because their text
    // would read back as a boolean and as a keyword. The sixteen set members need 4112 characters
    // with brackets and commas, over the 4094 a line may have.
    const FailureCase cases[] = {
        {"object Form1: TForm1\r\nend\r\n", "Invalid stream format"},
        {"", "Invalid stream format"},
        {badType, "Invalid stream format"},
        {badSignature, "Invalid stream format"},
        {std::string("\xFF\x0A\0", 3) + longName + std::string("\0\x30\x10\0\0\0\0TPF0", 11) + object("TA", ""),
         "Resource name too long"},
        {formWith("\x00"), "Unsupported property value type 0"},
        {formWith("\x16"), "Unsupported property value type 22"},
        {formWith("\x0E\x00"), "Stream read error"},
        {formWith(list({"\xFF"})), "Unsupported property value type 255"},
        {formWith("\x0A\xFF\xFF\xFF\xFF" + std::string(16, 'x')), "Stream read error"},
        {formWith(extended("0000000000000080FF7F")), "Unsupported floating point value 0000000000000080FF7F"},
        {formWith(extended("000000000000C0FFFFFF")), "Unsupported floating point value 000000000000C0FFFFFF"},
        {formWith(extended("0000000000000040FF3F")), "Unsupported floating point value 0000000000000040FF3F"},
        {formWith(ident("True")), "'True' is not a valid identifier"},
        {formWith(ident("")), "'' is not a valid identifier"},
        {formWith(ident("a b")), "'a b' is not a valid identifier"},
        {formFile(object("T Button", "B")), "'T Button' is not a valid identifier"},
        {formFile(object("TA", "9x")), "'9x' is not a valid identifier"},
        {formFile(object("TA", "", prop("End", int8(1)))), "'End' is not a valid identifier"},
        {formFile(object("TA", "", prop("object.X", int8(1)))), "'object.X' is not a valid identifier"},
        {formWith("\x0E\x01" + prop("end.X", int8(1)) + std::string(2, '\0')), "'end.X' is not a valid identifier"},
        {formFile(object("TA", "", prop("Font..Color", int8(1)))), "'Font..Color' is not a valid identifier"},
        {formWith(set({"a-b"})), "'a-b' is not a valid identifier"},
        {formWith(set({std::string(255, 'm'), std::string(255, 'm'), std::string(255, 'm'), std::string(255, 'm'),
                       std::string(255, 'm'), std::string(255, 'm'), std::string(255, 'm'), std::string(255, 'm'),
                       std::string(255, 'm'), std::string(255, 'm'), std::string(255, 'm'), std::string(255, 'm'),
                       std::string(255, 'm'), std::string(255, 'm'), std::string(255, 'm'), std::string(255, 'm')})),
         "Value of P too long for one line"},
        {formFile(object("T" + std::string(75, 'x'), ""), "X"), "Root class name too long: T" + std::string(75, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Holds text beforehand to show that a failure adds nothing, not even the part converted
        // before the error.
        std::string out = "kept";
        EXPECT_EQ(messageOf([&] { ConvertFormToText(c.input, out); }), c.message);
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(messageOf([&] { checkFormConverts(c.input); }), c.message);
    }
}

// A set is the one value the walk takes and the text may not: its line, laid out as the writer lays it, may be
// longer than the reader takes. The check that makes no text measures the same line wherever the set stands;
// the last member's length runs the line across the limit in each place.
TEST(FormText, TheCheckWithoutTextRefusesTheSetLinesTheTextWriterRefuses)
{
    const std::string full(255, 'm');
    // The lambdas capture nothing and so convert to plain function pointers. In the byte strings
    // 0E opens a collection, 01 an item, and the closing zeros end the item and then the
    // collection.
    const struct Place {
        const char* name;
        std::string (*form)(const std::string& set);
    } places[] = {
        {"root property", [](const std::string& set) { return formWith(set); }},
        {"child's property, long name",
         [](const std::string& set) {
             return formFile(object("TForm1", "Form1", "", object("TChild", "C", prop("Some.LongName", set))));
         }},
        {"list element", [](const std::string& set) { return formWith(list({int8(1), set})); }},
        {"list in a list", [](const std::string& set) { return formWith(list({list({set})})); }},
        {"after a list",
         [](const std::string& set) {
             return formFile(object("TForm1", "Form1", prop("L", list({list({int8(1)})})) + prop("Q", set)));
         }},
        {"item property",
         [](const std::string& set) {
             // Two items, the second with its order.
             return formWith("\x0E\x01" + prop("A", int8(1)) + '\0' + "\x02\x07\x01" + prop("Items", set)
                             + std::string(2, '\0'));
         }},
        {"list in an item in a list",
         [](const std::string& set) {
             return formWith(list({"\x0E\x01" + prop("I", list({set})) + std::string(2, '\0')}));
         }},
        {"after a collection in a child",
         [](const std::string& set) {
             return formFile(object("TForm1", "Form1", "",
                                    object("TChild", "C",
                                           prop("C", "\x0E\x01" + prop("I", int8(1)) + std::string(2, '\0'))
                                               + prop("S", set))));
         }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        // Both must become true for each place. Were all lengths accepted or all refused, equal
        // messages would say nothing about where the limit lies.
        bool taken = false;
        bool refused = false;
        for (std::size_t last = 1; last <= 255; ++last) {
            SCOPED_TRACE(last);
            // Fifteen members of 255, fifteen separators of two characters and two brackets make
            // 3857 plus last. For the root property "  P = " adds 6, and 3863 + last passes the
            // reader's 4094 once last is above 231. Deeper places have more before the set and
            // reach the limit sooner.
            const std::string form = place.form(set({full, full, full, full, full, full, full, full, full, full, full,
                                                      full, full, full, full, std::string(last, 'n')}));
            std::string text;
            const std::string message = messageOf([&] { ConvertFormToText(form, text); });
            // Compared at every length, so a measurement off by a single character shows at the
            // one length where the two disagree.
            EXPECT_EQ(messageOf([&] { checkFormConverts(form); }), message);
            (message == "(no error)" ? taken : refused) = true;
        }
        EXPECT_TRUE(taken && refused);
    }
}

TEST(FormText, EveryTruncationOfAFormFailsCleanly)
{
    const std::string form = formFile(object(
        "TForm1", "Form1",
        prop("L", list({int16(300), extended("00000000000000C0FF3F"), binary(bytesCounting(40)), set({"a", "b"})}))
            + prop("S", str("text")) + prop("I", int32(100000)),
        object("TChild", "C", prop("T", trueValue))));
    // The uncut form must convert, or the failures below could have a cause other than the cut.
    ASSERT_NE(formToText(form), "");
    // Covers the empty input up to the form short of its last byte, a closing zero. An early cut
    // spoils the header and a later one runs out of data, hence the two messages.
    for (std::size_t n = 0; n < form.size(); ++n) {
        const std::string message = messageOf([&] { formToText(form.substr(0, n)); });
        EXPECT_TRUE(message == "Stream read error" || message == "Invalid stream format") << n << ": " << message;
    }
}

TEST(FormText, NestingDeeperThanTheLimitIsRefusedBothWays)
{
    // Nothing closes these lists, so without a limit the reader would go through all 10000 and
    // report the end of the stream instead.
    std::string deepList;
    for (int k = 0; k < 10000; ++k)
        deepList += '\x01';
    EXPECT_EQ(messageOf([&] { formToText(formWith(deepList)); }), "Objects and lists nested too deeply");

    std::string deepObjects;
    // Each piece is a class name, a zero for the empty name and a zero that ends the properties,
    // so the next piece is read as its child.
    for (int k = 0; k < 10000; ++k)
        deepObjects += shortString("TA") + std::string(2, '\0');
    EXPECT_EQ(messageOf([&] { formToText(formFile(deepObjects)); }), "Objects and lists nested too deeply");

    // 300 brackets are enough to pass the limit while the line stays far below its greatest
    // length, which would give another error.
    EXPECT_EQ(messageOf([&] { textToForm("object A: TA\r\n  P = " + std::string(300, '(')); }),
              "Objects and lists nested too deeply on line 2");
    std::string deepText;
    for (int k = 0; k < 10000; ++k)
        deepText += "object TA\n";
    EXPECT_EQ(messageOf([&] { textToForm(deepText); }), "Objects and lists nested too deeply on line 257");

    // Depth at the limit goes through both ways: 255 lists inside the root object.
    const std::string text = formToText(formWith(std::string(255, '\x01') + std::string(255, '\0')));
    EXPECT_EQ(textToForm(text), formWith(std::string(255, '\x01') + std::string(255, '\0')));
}

TEST(FormText, TextReaderErrorsNameTheirLine)
{
    // One character more than the longest line the reader takes; blanks count like any others.
    const std::string longLine(4095, ' ');
    // The line named is that of the token that did not fit, so a missing name at a line's end is
    // reported on the next. Number errors show the number instead. $100000000 is too large because
    // hex stops at 32 bits. 12, 200 zeros and E4731 make 1.2E4932, above the largest value, about
    // 1.1897E4932. A longer number is quoted only up to 255 characters. Names with their dots may
    // have 255 characters, so 128 + 1 + 127 is one too many.
    const FailureCase cases[] = {
        {"", "OBJECT expected on line 1"},
        {"\r\n\r\n  TForm1", "OBJECT expected on line 3"},
        {"object\r\n", "Identifier expected on line 2"},
        {"object A:\r\n 5\r\nend", "Identifier expected on line 2"},
        {"object A: TA\r\n  Left 5\r\nend", "''='' expected on line 2"},
        {"object Btn1: T Button\r\n  Left = 1\r\nend", "''='' expected on line 2"},
        {"object A: TA\r\n  Font. = 1\r\nend", "Identifier expected on line 2"},
        {"object A: TA\r\n  7 = 1\r\nend", "Identifier expected on line 2"},
        {"object A: TA\r\n  S = [a b]\r\nend", "'','' expected on line 2"},
        {"object A: TA\r\n  S = [a,\r\n]\r\nend", "Identifier expected on line 3"},
        {"object A: TA\r\n  S = [a", "'','' expected on line 2"},
        {"object A: TA\r\n  S = 'abc\r\nend", "Invalid string constant on line 2"},
        {"object A: TA\r\n  S = 'abc", "Invalid string constant on line 2"},
        {"object A: TA\r\n  S = #65'abc", "Invalid string constant on line 2"},
        {"object A: TA\r\n  P = +1\r\nend", "Invalid property value on line 2"},
        {"object A: TA\r\n  P = )\r\nend", "Invalid property value on line 2"},
        {"object A: TA\r\n  P =\r\n", "Invalid property value on line 3"},
        {"object A: TA\r\n  P =\r\nend", "Identifier expected on line 3"},
        {"object A: TA\r\n  P = (1 2", "Invalid property value on line 2"},
        {"object A: TA\r\n  P = {0A1}\r\nend", "Invalid binary value on line 2"},
        {"object A: TA\r\n  P = {0G}\r\nend", "Invalid binary value on line 2"},
        {"object A: TA\r\n  P = {\r\n    0A1B\r\n", "Invalid binary value on line 4"},
        {"object A: TA\r\n" + longLine + "\r\nend", "Line too long on line 2"},
        {"object A: TA\r\n  object B: TB\r\n  end\r\n  X = 1\r\nend", "OBJECT expected on line 4"},
        {"object A: TA\r\n  X = 1\r\n", "Identifier expected on line 3"},
        {"object A: TA\r\n  object B: TB\r\n", "Identifier expected on line 3"},
        {"object A: TA\r\n  P = 9223372036854775808\r\nend", "'9223372036854775808' is not a valid integer value"},
        {"object A: TA\r\n  P = -9223372036854775809\r\nend",
         "'-9223372036854775809' is not a valid integer value"},
        {"object A: TA\r\n  P = $100000000\r\nend", "'$100000000' is not a valid integer value"},
        {"object A: TA\r\n  P = -\r\nend", "'-' is not a valid integer value"},
        {"object A: TA\r\n  P = $\r\nend", "'$' is not a valid integer value"},
        {"object A: TA\r\n  P = 1.2.3\r\nend", "'1.2.3' is not a valid floating point value"},
        {"object A: TA\r\n  P = 1-2\r\nend", "'1-2' is not a valid floating point value"},
        {"object A: TA\r\n  P = 1E5000\r\nend", "'1E5000' is not a valid floating point value"},
        {"object A: TA\r\n  P = 1.2E4932\r\nend", "'1.2E4932' is not a valid floating point value"},
        {"object A: TA\r\n  P = 12" + std::string(200, '0') + "E4731\r\nend",
         "'12" + std::string(200, '0') + "E4731' is not a valid floating point value"},
        {"object A: TA\r\n  P = 1" + std::string(300, '0') + ".0\r\nend",
         "'1" + std::string(254, '0') + "' is not a valid floating point value"},
        {"object A: TA\r\n  " + std::string(256, 'p') + " = 1\r\nend", "Identifier too long on line 2"},
        {"object A: TA\r\n  " + std::string(128, 'p') + "." + std::string(127, 'p') + " = 1\r\nend",
         "Identifier too long on line 2"},
        {"object A: TA\r\n  object B: T" + std::string(239, 'c') + "\r\n  end\r\nend", "Identifier too long on line 2"},
        {"object T" + std::string(76, 'x') + "\r\nend", "Root class name too long: T" + std::string(76, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 80));
        std::string out = "kept";
        EXPECT_EQ(messageOf([&] { ConvertTextToForm(c.input, out); }), c.message);
        EXPECT_EQ(out, "kept");
        // The check makes no output but must stop at the same error, line number included.
        EXPECT_EQ(messageOf([&] { checkTextForm(c.input); }), c.message);
    }
}

TEST(FormText, TextReaderAcceptsWhatTheFormDesignerWrites)
{
    // Goes one way only, since several spellings give the same bytes and the writer would pick
    // just one of them.
    struct Accepted {
        std::string text;
        std::string value;
    };
    // Hex covers 32 bits with sign, so $FFFFFFFF is -1 and fits one byte. #321 is above 255 and
    // makes the whole string wide: code 12, a count of 3 and two bytes per character, low byte
    // first. For -2E10 the expected bytes are cut from another conversion: a form with P = 0 ends
    // in code, value and two zeros, so its size less 4 is where the value starts, and 11 is the
    // code with ten bytes.
    const Accepted cases[] = {
        {"''", str("")},
        {"'a''b'", str("a'b")},
        {"'a'#39'b'", str("a'b")},
        {"#13#10", str("\r\n")},
        {"#", str(std::string(1, '\0'))},
        {"#321'x'#65", "\x12" + le(3, 4) + std::string("\x41\x01x\0A\0", 6)},
        {"false", ident("false")},
        {"TRUE", ident("TRUE")},
        {"$FF", int16(255)},
        {"$FFFFFFFF", int8(-1)},
        {"$7fffffff", int32(2147483647)},
        {"0012", int8(12)},
        {"-0", int8(0)},
        {"1e-5", extended("2384471B47ACC5A7EE3F")},
        {"-2E10", textToForm(textWith("-20000000000.0")).substr(textToForm(textWith("0")).size() - 4, 11)},
        {"{ 0a1B\r\n   2c }", binary("\x0A\x1B\x2C")},
        {"[ a , b ]", set({"a", "b"})},
        {"(1 'x')", list({int8(1), str("x")})},
        {"Other . Name", ident("Other.Name")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexOf(textToForm(textWith(c.text))), hexOf(formWith(c.value)));
    }
    // Keywords in any case; the text after the root's end is never read; line breaks of any kind.
    EXPECT_EQ(textToForm("OBJECT Form1: TForm1 P = 1 END 'never closed"), formWith(int8(1)));
    EXPECT_EQ(textToForm("Object Form1: TForm1\n  P = 1\rEnd"), formWith(int8(1)));
    // A line of exactly the longest length is read.
    EXPECT_EQ(textToForm("object Form1: TForm1\r\n  P = 1" + std::string(4094 - 7, ' ') + "\r\nend"),
              formWith(int8(1)));
}

// A text given whole (to-form, convert) is refused where more than blanks follows the root's end, with the line
// where that text starts; the reader that stops at the root's end takes it.
TEST(FormText, TextAfterTheRootIsRefusedWhereTheWholeTextIsTheForm)
{
    struct RestCase {
        std::string text;
        std::string message;
    };
    const RestCase cases[] = {
        {"object A: TA\r\nend\r\n", "(no error)"},
        {"object A: TA\r\nend", "(no error)"},
        {"object A: TA\nend\n\n \t\r\n\x1A", "(no error)"},
        {"object A: TA\r\nend\r\nobject B: TB\r\nend\r\n", "Text after the end of the root object on line 3"},
        {"object A: TA end x", "Text after the end of the root object on line 1"},
        {"object A: TA\rend\r\r\n\n'", "Text after the end of the root object on line 5"},
        {"object A: TA\r\nend\r\n" + std::string(5000, ' ') + "x", "Text after the end of the root object on line 3"},
        {"object A: TA\r\nend\r\n" + std::string(1, '\0'), "Text after the end of the root object on line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string form = "kept";
        EXPECT_EQ(messageOf([&] { ConvertTextToForm(c.text, form, RestOfText::Refused); }), c.message);
        if (c.message != "(no error)") {
            EXPECT_EQ(form, "kept");
        }
        // Without the extra argument each of these texts converts, and to the same bytes, whatever
        // follows the root.
        std::string lenient;
        ConvertTextToForm(c.text, lenient);
        EXPECT_EQ(lenient, textToForm("object A: TA\r\nend"));
    }
}

// A form with every kind of value at several levels, round-tripped both ways byte for byte.
TEST(FormText, RichFormRoundTripsBothWays)
{
    // 31 is odd, so its multiples modulo 256 do not repeat and the 180 bytes all differ, with zero
    // and values above 127 among them. They fill five hex lines of 32 bytes and part of a sixth.
    std::string glyph;
    for (int k = 0; k < 180; ++k)
        glyph += static_cast<char>(k * 31);
    const std::string form = formFile(object(
        "TfmMain", "fmMain",
        prop("Left", int16(218)) + prop("Top", int16(147)) + prop("BorderIcons", set({}))
            + prop("BorderStyle", ident("bsDialog")) + prop("Caption", str("Quillbox 'swap' \xA9\t1"))
            + prop("Font.Height", int8(-11)) + prop("Font.Name", str("MS Sans Serif"))
            + prop("Font.Style", set({"fsBold", "fsItalic"})) + prop("Visible", trueValue)
            + prop("Scaled", falseValue) + prop("Ratio", extended("CDCCCCCCCCCCCCCCFB3F"))
            + prop("When", extended("9512E50C8A96F9910E40")) + prop("Big", int32(-100000))
            + prop("Items.Strings", list({str("one"), str(""), str("#"), list({int8(1), binary(glyph)}),
                                          set({"x"}), ident("y"), extended("00000000000000FA0840")}))
            + prop("OnCreate", ident("FormCreate")),
        object("TNotebook", "nb", prop("Glyph.Data", binary(glyph)) + prop("Tiny.Data", binary("\x01")),
               object("TPage", "", prop("Caption", str("Page1")),
                      object("TTriShape", "TriShape1",
                             prop("ColorInner", ident("clTeal")) + prop("Shadow", trueValue))))
            + object("TLabel", "Label1",
                     prop("Caption", str("'property does not exist' error.  Choose ignore and view the form.")))));
    const std::string text = formToText(form);
    EXPECT_EQ(textToForm(text), form);
    // Comparing the second text as well shows that the first was already in the writer's own
    // layout.
    EXPECT_EQ(formToText(textToForm(text)), text);
    // These spot checks pin layout that a round trip alone could not, because the reader would
    // take other indentation too.
    EXPECT_NE(text.find("    Glyph.Data = {\r\n      "), std::string::npos);
    EXPECT_NE(text.find("  Caption = 'Quillbox '#39'swap'#39' \xA9'#9'1'\r\n"), std::string::npos);
    EXPECT_NE(text.find("  Ratio = 0.1\r\n"), std::string::npos);
    // The closing bracket stands right after the last element, not on a line of its own.
    EXPECT_NE(text.find("    1000.0)\r\n"), std::string::npos);
}

// Checking a text, which builds nothing, accepts what converting it accepts and refuses the rest with the same
// message: every cut of a text with every kind of value, and the text with each of its bytes changed.
TEST(FormText, CheckingATextFailsExactlyAsConvertingIt)
{
    // Some values sit next to a limit so that one changed byte crosses it. Largest is just below
    // the greatest float, and turning its first decimal into 9 gives 1.98E4932, which is refused;
    // a 9 in place of Big's second digit overflows 64 bits.
    const std::string text =
        "inherited Form1: TForm1\r\n  Left = -129\r\n  Tag = $7FFFFFFF\r\n  Big = 9223372036854775807\r\n"
        "  Font.Style = [fsBold, fsItalic]\r\n  Caption = 'It''s'#9'x' +\r\n    'more'\r\n"
        "  Wide = #9679' x'\r\n  Utf = U'a'\r\n  Long = L'b'\r\n  Ratio = 1.5E20\r\n  S = 519s\r\n"
        "  Largest = 1.18973149535723176502E4932\r\n"
        "  C = -1.25c\r\n  D = 2.5d\r\n  R = 0.1r\r\n  Link = nil\r\n  Ref = .Owner\r\n  Other = Form2.Table1\r\n"
        "  Items = (\r\n    1\r\n    'x'\r\n    ())\r\n  Data = {\r\n    0A1b2C3d4E5f6071\r\n    8899AABB}\r\n"
        "  Cols = <\r\n    item [1]\r\n      Width = 5\r\n    end\r\n    item\r\n    end>\r\n  Flag = True\r\n"
        "  inline Frame2: TFrame2 [0]\r\n  end\r\n  object TPage\r\n    Visible = False\r\n  end\r\nend\r\n";
    // Has to convert whole, otherwise the cuts and changes below would mostly meet the same early
    // error.
    ASSERT_EQ(messageOf([&] { textToForm(text); }), "(no error)");
    // Compares the two outcomes without saying which is right, since many of the changed texts are
    // still valid forms.
    const auto sameOutcome = [](const std::string& t) {
        std::string out;
        const std::string converting = messageOf([&] { ConvertTextToForm(t, out); });
        EXPECT_EQ(messageOf([&] { checkTextForm(t); }), converting) << t;
    };
    // The upper bound is included, so both the empty text and the complete one are tried.
    for (std::size_t n = 0; n <= text.size(); ++n)
        sameOutcome(text.substr(0, n));
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Each character can alter how the text splits into tokens: blanks and line breaks, string
        // and block marks, a digit, a letter, a dot, a zero byte, and a lead byte of UTF-8 with no
        // byte to follow it.
        for (const char c : {' ', '\r', '\n', '\'', '#', '}', '9', 'x', '.', '\0', '\xC3'}) {
            std::string changed = text;
            changed[at] = c;
            sameOutcome(changed);
        }
    }
    // The mark changes how the bytes above 127 are read, so the check has to take it into account
    // as well.
    sameOutcome("\xEF\xBB\xBF" + text);
    // 5000 digits exceed the line length as well as the integer range, and both paths must report
    // the same one of the two.
    sameOutcome("object A: TA\r\n  P = " + std::string(5000, '1') + "\r\nend");
}

TEST(FormText, LongestNamesAndStringsAreKeptWhole)
{
    // 255 is the most a one-byte length can state.
    const std::string name(255, 'n');
    // A first byte of 240 or more would be an object's flags byte, so class names stop at 239 bytes.
    const std::string className = "T" + std::string(238, 'c');
    // No character here can stand between quotes, so each becomes a # code of two or three
    // characters. The 255 of them take 685 characters, which still leaves the line within its
    // limit.
    std::string controls;
    for (int k = 0; k < 255; ++k)
        controls += static_cast<char>(k % 32);
    const std::string form = formFile(object(
        "TForm1", "Form1", prop(name, str(controls)) + prop("I", ident(name)) + prop("S", set({name, name})),
        object(className, name)));
    const std::string text = formToText(form);
    EXPECT_EQ(textToForm(text), form);
    // Looks for the child's whole header line, which would not be found if either name had been
    // shortened or split.
    EXPECT_NE(text.find("  object " + name + ": " + className + "\r\n"), std::string::npos);
}

TEST(FormText, OutputIsAppendedToWhatTheBufferHeld)
{
    // A caller that reuses a buffer must empty it first, since neither direction clears it.
    std::string out = "before";
    ConvertTextToForm("object A: TA\r\nend", out);
    EXPECT_EQ(out, "before" + formFile(object("TA", "A")));
    out = "before";
    ConvertFormToText(formFile(object("TA", "A")), out);
    EXPECT_EQ(out, "beforeobject A: TA\r\nend\r\n");
}

} // namespace
} // namespace quillbox
