// Input made to hurt: each is refused with its message, in a child process whose address space is capped,
// so that an allocation sized by a length field rather than by the input, or a recursion as deep as the
// input, would show as an out-of-memory message or a crash instead of the expected refusal.

#include "ChildProcess.h"
#include "base/Error.h"
#include "float80/ExtendedFloat.h"
#include "FormBytes.h"
#include "TestSupport.h"
#include "units/UnitFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

using namespace quillbox;
using namespace quillbox::testsupport;

namespace {

// What the process may map on top of what it holds already: far below any length field's 4 GiB, far above
// what the largest input here (10 MB) needs.
constexpr std::size_t headroom = std::size_t{512} << 20;

// The message of the refusal, from a child with capped address space; "(crashed)" when the child died.
template <typename F>
std::string refusalInChild(F&& convert)
{
    // The refusal's text is fetched inside the child by messageOf and comes back as the child's
    // output, so the parent only compares strings. A child that ends with a nonzero status yields
    // "(crashed)", which equals none of the expected messages: one bad case fails by itself and
    // the remaining cases still run.
    const auto outcome = runInCappedChild(headroom, [&] { return messageOf(convert); });
    return outcome.exitStatus == 0 ? outcome.output : "(crashed)";
}

// The value is raw bytes, its leading code included, and goes in unchecked, so a case may cut it
// short or let its count lie. The bytes that close the object still follow it in the stream.
std::string formWithProperty(const std::string& value)
{
    return formFile(object("TForm1", "Form1", prop("P", value)));
}

// The message is compared whole, so a refusal for another reason than the intended one fails the
// case too.
struct Hostile {
    const char* what;
    std::string input;
    std::string message;
};

} // namespace

TEST(HostileInput, FormFilesAreRefusedCheaply)
{
    // Each round opens an object with a class, an empty name and an ended property list, and never
    // closes it, so the next round's object becomes its child.
    std::string deepObjects;
    for (int k = 0; k < 200000; ++k)
        deepObjects += shortString("TA") + shortString("") + '\0';
    // Collections nested in items: code 14, then an item (byte 1) whose property holds the next collection.
    std::string deepCollections;
    for (int k = 0; k < 200000; ++k)
        deepCollections += "\x0E\x01" + shortString("P");
    // The same nesting with a flags byte before each object, so that the depth limit is also tried
    // on the way that reads flags first.
    std::string deepInherited;
    for (int k = 0; k < 200000; ++k)
        deepInherited += "\xF1" + shortString("TA") + shortString("") + '\0';
    // Literals that hold zero bytes are given with an explicit length, because the conversion from
    // a plain literal stops at the first zero. Some are split in two, as in "\x80" "clTeal",
    // because a hex escape would otherwise swallow the letter c as a further digit. A count is too
    // large only when it passes the end of the whole stream: the block that claims 7 bytes has 4
    // of its own, and the closing bytes of the object come after them.
    const Hostile cases[] = {
        {"200,000 nested collections", formWithProperty(deepCollections), "Objects and lists nested too deeply"},
        {"200,000 nested inherited objects", formFile(object("TForm1", "", "", deepInherited)),
         "Objects and lists nested too deeply"},
        {"a long string of 4 GiB", formWithProperty("\x0C\xFF\xFF\xFF\xFF" + std::string(100, 'x')), "Stream read error"},
        {"a wide string of 4 Gi units", formWithProperty("\x12\xFF\xFF\xFF\xFF" + std::string(100, 'x')),
         "Stream read error"},
        {"a UTF-8 string of 4 GiB", formWithProperty("\x14\xFF\xFF\xFF\xFF" + std::string(100, 'x')), "Stream read error"},
        {"a wide string one byte short", formWithProperty(std::string("\x12\x02\x00\x00\x00" "abc", 8)),
         "Stream read error"},
        {"a 64-bit integer past the end", formWithProperty(std::string("\x13\x01\x02\x03", 4)), "Stream read error"},
        {"a collection that never ends", formWithProperty("\x0E" + [] {
             // Each item is the byte 1 and a zero that ends its empty property list. The zero that
             // would end the collection itself is left out, so the reader goes on looking for
             // items until the bytes run out.
             std::string items;
             for (int k = 0; k < 100000; ++k)
                 items += std::string("\x01\x00", 2);
             return items;
         }()),
         "Stream read error"},
        {"200,000 nested lists", formWithProperty(std::string(200000, '\x01')), "Objects and lists nested too deeply"},
        {"200,000 nested objects", formFile(object("TForm1", "", "", deepObjects)), "Objects and lists nested too deeply"},
        {"a binary block of 4 GiB", formWithProperty("\x0A\xFF\xFF\xFF\xFF" + std::string(100, '\0')),
         "Stream read error"},
        {"a binary block of 2 GiB", formWithProperty(std::string("\x0A\x00\x00\x00\x80", 5) + std::string(100, '\0')),
         "Stream read error"},
        {"a binary block one byte past the end", formWithProperty(std::string("\x0A\x07\x00\x00\x00" "abcd", 9)), "Stream read error"},
        {"a class name past the end", formFile("\xC8TA"), "Stream read error"},
        {"an object name past the end", formFile(shortString("TA") + "\xFFName"), "Stream read error"},
        {"a property name past the end", formFile(shortString("TA") + shortString("") + "\xF0Left"),
         "Stream read error"},
        {"a string past the end", formWithProperty("\x06\xFF" + std::string(254, 'x')), "Stream read error"},
        {"an identifier past the end", formWithProperty("\x07\x80" "clTeal"), "Stream read error"},
        {"a set member past the end", formWithProperty("\x0B\xF0" "a"), "Stream read error"},
        {"a float past the end", formWithProperty(std::string("\x05\x00\x00\x00", 4)), "Stream read error"},
        {"a list that never ends", formWithProperty("\x01" + std::string(100000, '\x08')), "Stream read error"},
        {"a header alone", std::string("\xFF\x0A\x00TFORM1\x00\x30\x10\xFF\xFF\xFF\xFF", 16), "Stream read error"},
    };
    // The inputs are built here in the parent, before the cap applies, so the headroom is left to
    // the conversion alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusalInChild([&] { formToText(c.input); }), c.message);
    }
}

TEST(HostileInput, TextFormsAreRefusedCheaply)
{
    std::string deepObjects;
    for (int k = 0; k < 200000; ++k)
        deepObjects += "object TA\r\n";
    std::string deepLists = "object Form1: TForm1\r\n  P = ";
    for (int k = 0; k < 200000; ++k)
        deepLists += "(\r\n";
    std::string longList = "object Form1: TForm1\r\n  P = (\r\n";
    for (int k = 0; k < 100000; ++k)
        longList += "    1\r\n";
    std::string manyLines = "object Form1: TForm1\r\n  Data = {\r\n";
    for (int k = 0; k < 100000; ++k)
        manyLines += "    00112233445566778899AABBCCDDEEFF\r\n";
    std::string deepCollections = "object Form1: TForm1\r\n  P = ";
    for (int k = 0; k < 200000; ++k)
        deepCollections += "<\r\nitem P = ";
    std::string longWide = "object Form1: TForm1\r\n  P = ";
    for (int k = 0; k < 100000; ++k)
        longWide += "#9679 +\r\n";
    // The numbers of 4000 digits still fit the line limit, so they reach the number parsers. Their
    // messages quote only the first 255 characters: 255 sevens for the integer, and "1." with 253
    // sevens for the float.
    const Hostile cases[] = {
        {"200,000 nested collections", deepCollections, "Objects and lists nested too deeply on line 130"},
        {"a wide string that never ends", longWide, "Invalid property value on line 100002"},
        {"200,000 nested lists", deepLists, "Objects and lists nested too deeply on line 257"},
        {"200,000 nested objects", deepObjects, "Objects and lists nested too deeply on line 257"},
        {"a line of 10 MB", "object Form1: TForm1\r\n  Caption = '" + std::string(10 << 20, 'x') + "'\r\nend\r\n",
         "Line too long on line 2"},
        {"a line of 10 MB without its break", "object Form1: TForm1\r\n  P = " + std::string(10 << 20, '9'),
         "Line too long on line 2"},
        {"a binary block that never ends", manyLines, "Invalid binary value on line 100003"},
        {"a list that never ends", longList, "Invalid property value on line 100003"},
        {"a string that never ends", "object Form1: TForm1\r\n  P = 'abc", "Invalid string constant on line 2"},
        {"an integer of 4000 digits", "object Form1: TForm1\r\n  P = " + std::string(4000, '7') + "\r\nend\r\n",
         "'" + std::string(255, '7') + "' is not a valid integer value"},
        {"a float of 4000 digits", "object Form1: TForm1\r\n  P = 1." + std::string(4000, '7') + "\r\nend\r\n",
         "'1." + std::string(253, '7') + "' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusalInChild([&] { textToForm(c.input); }), c.message);
    }
}

// Extreme exponents take the path that converts only the leading digits of a value of thousands of digits;
// their text must still read back to the very same bits.
TEST(HostileInput, FloatsOfEveryExponentReadBackFromTheirText)
{
    // The seed is fixed and the standard defines this generator's output, so a failing value comes
    // up again on the next run.
    std::mt19937_64 random(20261222);
    int checked = 0;
    // The step of 97 gives 338 exponents, from 0 to 32689. The bound leaves out 0x7FFF, the
    // exponent of infinities and NaNs.
    for (unsigned exponent = 0; exponent < 0x7FFF; exponent += 97) {
        for (int k = 0; k < 3; ++k) {
            ExtendedParts parts;
            parts.negative = (random() & 1u) != 0;
            parts.exponent = static_cast<std::uint16_t>(exponent);
            const std::uint64_t bits = random();
            // A full significand, one with a long run of zero bits at its end, and a denormal.
            parts.significand = k == 0 ? bits | (std::uint64_t{1} << 63)
                              : k == 1 ? (bits | (std::uint64_t{1} << 63)) & ~std::uint64_t{0xFFFFFFFFFF}
                                       : bits >> 1;
            // The shift has cleared the top bit of the significand. Such a value is a proper
            // denormal only with exponent 0; with any other exponent the bits would be no valid
            // number.
            if (k == 2)
                parts.exponent = 0;
            const ExtendedBytes bytes = joinExtended(parts);
            if (classifyExtended(bytes) != ExtendedClass::Finite)
                continue;
            const std::string text = formatExtendedForForm(bytes);
            SCOPED_TRACE(text);
            // Bytes are compared, not numbers, so the sign and the last bit of the significand
            // must survive as well.
            EXPECT_EQ(parseExtended(text), bytes);
            ++checked;
        }
    }
    // There are 338 * 3 = 1014 rounds. The bound keeps the test from passing emptily if the
    // classification were to skip many of them.
    EXPECT_GT(checked, 900);
}

TEST(HostileInput, UnitBytesLoadAsTheFileWouldAndANulIsRefusedByName)
{
    // A lone carriage return ends a line, so the megabyte of them makes 1 << 20 empty lines, with
    // no further line after the last break.
    std::string bytes(1 << 20, '\r');
    EXPECT_EQ(unitLinesFromBytes(bytes, "U.pas"), Lines(1 << 20, ""));
    bytes += "tail";
    bytes += '\0';
    EXPECT_EQ(messageOf([&] { unitLinesFromBytes(bytes, "/p/U.pas"); }),
              "File /p/U.pas holds a NUL byte and cannot be read as text");
    // The 0x1A goes in just before the NUL. The text ends at that byte, so the NUL behind it no
    // longer matters and "tail" is the last line.
    bytes.insert(bytes.size() - 1, 1, '\x1A');
    EXPECT_EQ(unitLinesFromBytes(bytes, "U.pas").back(), "tail");
}
