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
        Lines lines = splitLines(text);
        LineBuffer buffer(text);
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
    }
}
