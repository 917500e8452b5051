#include "replace/LinePass.h"
#include "form/FormFile.h"
#include "base/TextLines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace quillbox;

// A LineBuffer holds what splitLines gives, and joins to what joinLinesCrLf makes of those lines, whatever
// lines were replaced: the lines it copies in runs from the text as read must be exactly those that still
// stand there with CR LF. The line pass gives on it what it gives on the lines.
TEST(LineBuffer, HoldsAndJoinsWhatTheLinesHoldAndJoin)
{
    std::mt19937 random(1224);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string bytes = "ab\r\r\n\nTx";
    const Lines src = {"tx", "B", "a"};
    const Lines dst = {"TY", "", "ab"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t size = below(24); text.size() < size;)
            text += bytes[below(bytes.size())];
        // Every other text its lines joined with CR LF, as the text of a binary form is.
        if (round % 2 == 1)
            text = joinLinesCrLf(splitLines(text));
        Lines lines = splitLines(text);
        LineBuffer buffer(text);
        ASSERT_EQ(buffer.isCrLfJoinedAsRead(), text == joinLinesCrLf(lines)) << ::testing::PrintToString(text);
        ASSERT_EQ(buffer.size(), lines.size()) << ::testing::PrintToString(text);
        ASSERT_EQ(buffer.toLines(), lines) << ::testing::PrintToString(text);
        for (std::size_t n = below(3); n > 0 && !lines.empty(); --n) {
            const std::size_t index = below(lines.size());
            lines[index] = below(2) == 0 ? std::string() : std::string(below(4) + 1, 'r');
            buffer.replace(index, lines[index]);
        }
        ASSERT_EQ(joinLinesCrLf(buffer), joinLinesCrLf(lines)) << ::testing::PrintToString(text);
        LinePass pass(src, dst);
        ASSERT_EQ(pass.run(buffer), pass.run(lines)) << ::testing::PrintToString(text);
        ASSERT_EQ(buffer.toLines(), lines) << ::testing::PrintToString(text);
        ASSERT_EQ(joinLinesCrLf(buffer), joinLinesCrLf(lines)) << ::testing::PrintToString(text);
    }
    LineBuffer buffer("a\r\nb");
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(joinLinesCrLf(buffer), "");
}

// Written back as read, a LineBuffer gives the bytes before its first line and every line break as they stood,
// with the replaced lines in place, whatever lines were replaced, in whatever order and how often.
TEST(LineBuffer, WritesReplacedLinesIntoTheTextAsRead)
{
    std::mt19937 random(2412);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string bytes = "ab\r\r\n\nTx";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t size = below(24); text.size() < size;)
            text += bytes[below(bytes.size())];
        const std::size_t start = below(text.size() + 1);
        TextFormLayout expected = splitTextForm(text.substr(start));
        LineBuffer buffer(text, start);
        ASSERT_EQ(buffer.textWithReplacedLines(), text);
        for (std::size_t n = below(4); n > 0 && !expected.lines.empty(); --n) {
            const std::size_t index = below(expected.lines.size());
            expected.lines[index] = below(2) == 0 ? std::string() : std::string(below(4) + 1, 'r');
            buffer.replace(index, expected.lines[index]);
        }
        ASSERT_EQ(buffer.textWithReplacedLines(), text.substr(0, start) + joinTextForm(expected))
            << ::testing::PrintToString(text) << " from " << start;
        std::string joined;
        for (const std::string_view piece : buffer.piecesWithReplacedLines())
            joined += piece;
        ASSERT_EQ(joined, buffer.textWithReplacedLines()) << ::testing::PrintToString(text) << " from " << start;
        // Replaced lines leave the text as read as it was.
        ASSERT_EQ(buffer.isCrLfJoinedAsRead(), start == 0 && text == joinLinesCrLf(splitLines(text)))
            << ::testing::PrintToString(text) << " from " << start;
    }
    EXPECT_TRUE(LineBuffer("").isCrLfJoinedAsRead());
    EXPECT_TRUE(LineBuffer("\r\n\r\na\r\n").isCrLfJoinedAsRead());
    EXPECT_FALSE(LineBuffer("a\r\nb").isCrLfJoinedAsRead());
    EXPECT_FALSE(LineBuffer("a\r\r\n").isCrLfJoinedAsRead());
    EXPECT_FALSE(LineBuffer("\xEF\xBB\xBF" "a\r\n", 3).isCrLfJoinedAsRead());
}

// Where lines start is kept in blocks of lines, in fewer bytes where a block's lines are short: texts of many
// lines, empty and long ones among them (so that blocks need one, two and four bytes a line), hold, join and
// write back what the lines do, with lines replaced anywhere, in any order, more than once.
TEST(LineBuffer, HoldsManyLinesOfAnyLengthAsTheyWereSplit)
{
    std::mt19937 random(2612);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string breaks[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 60; ++round) {
        std::string text = round % 3 == 0 ? "\xEF\xBB\xBF" : "";
        const std::size_t start = text.size();
        // 0: every line short (a byte for each line); 1 and 2: lines of up to 2,000 bytes now and then (two
        // bytes); 3: many lines of up to 30,000 bytes (four bytes).
        const auto longLines = static_cast<std::size_t>(round % 4);
        for (std::size_t count = below(400); count > 0; --count) {
            const std::size_t size = below(4) == 0 ? 0
                : longLines == 3 && below(3) == 0 ? below(30000)
                : longLines != 0 && below(8) == 0 ? below(1000 * longLines)
                : below(12);
            for (std::size_t k = 0; k < size; ++k)
                text += static_cast<char>('a' + below(26));
            if (count > 1 || below(2) == 0)
                text += breaks[below(3)];
        }
        TextFormLayout expected = splitTextForm(text.substr(start));
        Lines lines = splitLines(text.substr(start));
        LineBuffer buffer(text, start);
        ASSERT_EQ(buffer.size(), lines.size());
        ASSERT_EQ(buffer.toLines(), lines);
        ASSERT_EQ(buffer.textWithReplacedLines(), text);
        for (std::size_t n = below(lines.size() + 1); n > 0; --n) {
            const std::size_t index = below(lines.size());
            lines[index] = below(3) == 0 ? std::string() : std::string(below(40) + 1, 'R');
            expected.lines[index] = lines[index];
            buffer.replace(index, lines[index]);
        }
        for (std::size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(buffer[i], lines[i]) << "round " << round << " line " << i;
        ASSERT_EQ(joinLinesCrLf(buffer), joinLinesCrLf(lines)) << "round " << round;
        ASSERT_EQ(buffer.textWithReplacedLines(), text.substr(0, start) + joinTextForm(expected)) << "round " << round;
    }
}
