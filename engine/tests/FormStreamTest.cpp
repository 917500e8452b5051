// The byte layout's writer and reader as a pair.

#include "form/FormStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillbox {
namespace {

using namespace form;

TEST(FormStream, IntegersTakeTheSmallestCodeAndReadBack)
{
    struct Case {
        std::int64_t value;
        unsigned char code;
    };
    // Values on both sides of each limit: 127 fits one byte and 128 needs two. The LL makes the
    // sums 64-bit, as INT32_MAX + 1 would overflow an int.
    const Case cases[] = {
        {0, codeInt8},           {-128, codeInt8},         {127, codeInt8},
        {128, codeInt16},        {-129, codeInt16},        {32767, codeInt16},
        {-32768, codeInt16},     {32768, codeInt32},       {INT32_MIN, codeInt32},
        {INT32_MAX, codeInt32},  {INT32_MAX + 1LL, codeInt64}, {INT32_MIN - 1LL, codeInt64},
        {INT64_MIN, codeInt64},  {INT64_MAX, codeInt64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string bytes;
        ByteWriter(bytes).integer(c.value);
        ByteReader in(bytes, 0);
        const unsigned char code = in.byte();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(valueCodeFacts(code).shape, PayloadShape::Integer);
        EXPECT_EQ(in.integer(valueCodeFacts(code).size), c.value);
        // A peek of -1 means the end, so the size in the table covers the whole payload.
        EXPECT_EQ(in.peek(), -1);
    }
}

TEST(FormStream, CountedBytesAndShortStringsReadBack)
{
    std::string bytes;
    ByteWriter writer(bytes);
    // 300 does not fit a one-byte length, so this value needs the four-byte count, while
    // shortString keeps its length in one byte.
    writer.countedBytes(std::string(300, 'x'));
    writer.shortString("Caption");
    // Eight different bytes, so a misplaced one changes the number.
    writer.littleEndian(0x0102030405060708u, 8);
    ByteReader in(bytes, 0);
    EXPECT_EQ(in.take(in.uint32()), std::string(300, 'x'));
    EXPECT_EQ(in.shortString(), "Caption");
    EXPECT_EQ(in.uint64(), 0x0102030405060708u);
    EXPECT_EQ(testsupport::messageOf([&] { in.byte(); }), "Stream read error");
}

TEST(FormStream, EveryCodeHasItsShape)
{
    // This code ends a list and is no value itself.
    EXPECT_EQ(valueCodeFacts(codeEndOfList).shape, PayloadShape::Unsupported);
    EXPECT_EQ(valueCodeFacts(codeCollection).shape, PayloadShape::Collection);
    EXPECT_EQ(valueCodeFacts(codeWideString).shape, PayloadShape::CountedUnits);
    EXPECT_EQ(valueCodeFacts(codeSingle).size, 4);
    EXPECT_EQ(valueCodeFacts(codeDouble).size, 8);
    // Codes past the last known one, up to the largest byte, must get an answer too, since damaged
    // input can hold any byte.
    EXPECT_EQ(valueCodeFacts(lastValueCode + 1).shape, PayloadShape::Unsupported);
    EXPECT_EQ(valueCodeFacts(255).shape, PayloadShape::Unsupported);
}

} // namespace
} // namespace quillbox
