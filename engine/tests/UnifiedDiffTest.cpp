// The unified diff of the preview: hunks as patch reads them, from whole texts, texts in pieces and line
// buffers with lines replaced.

#include "base/TextLines.h"
#include "base/UnifiedDiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace quillbox;

namespace {

std::string diffOf(std::string_view before, std::string_view after)
{
    std::string out;
    appendUnifiedDiff("a.txt", "b.txt", before, after, out);
    return out;
}

// text cut at random places into pieces, some of them empty.
std::vector<std::string_view> cut(std::string_view text, std::mt19937& random)
{
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t size = random() % 4 == 0 ? 0 : random() % (text.size() + 1);
        pieces.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    if (random() % 2 == 0)
        pieces.push_back({});
    return pieces;
}

// The parts in which the diff of before and after is handed on, the last (what is left in out) included.
std::vector<std::string> spilledParts(std::string_view before, std::string_view after)
{
    std::vector<std::string> parts;
    std::string out;
    appendUnifiedDiff("a.txt", "b.txt", std::vector<std::string_view>{before}, std::vector<std::string_view>{after}, out,
                      [&](std::string& part) {
                          parts.push_back(part);
                          part.clear();
                      });
    parts.push_back(out);
    return parts;
}

} // namespace

TEST(UnifiedDiff, HunksWithThreeLinesOfContext)
{
    const std::string before = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n";
    std::string after = before;
    after.replace(after.find("2\n"), 2, "two\n");      // line 2
    after.replace(after.find("\n9\n") + 1, 2, "nine\n");  // line 9: six lines from line 2, the same hunk
    after.replace(after.find("\n17\n") + 1, 3, "x\r\n");  // line 17: a hunk of its own
    EXPECT_EQ(diffOf(before, after), "--- a.txt\t\n+++ b.txt\t\n"
                                     "@@ -1,12 +1,12 @@\n 1\n-2\n+two\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+nine\n"
                                     " 10\n 11\n 12\n"
                                     "@@ -14,5 +14,5 @@\n 14\n 15\n 16\n-17\n+x\r\n 18\n");
    EXPECT_EQ(diffOf(before, before), "");
}

TEST(UnifiedDiff, LastLinesWithoutBreakAndTextsOfOtherLengths)
{
    EXPECT_EQ(diffOf("a\nb", "a\nc"), "--- a.txt\t\n+++ b.txt\t\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n"
                                      "+c\n\\ No newline at end of file\n");
    EXPECT_EQ(diffOf("a\nb", "a\nb\n"), "--- a.txt\t\n+++ b.txt\t\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n"
                                        "+b\n");
    EXPECT_EQ(diffOf("a\nb\nc\n", "a\nc\n"), "--- a.txt\t\n+++ b.txt\t\n@@ -1,3 +1,2 @@\n a\n-b\n c\n");
    EXPECT_EQ(diffOf("", "a\n"), "--- a.txt\t\n+++ b.txt\t\n@@ -0,0 +1,1 @@\n+a\n");
}

// A text in pieces (a line may run over several, a piece may end between CR and LF or be empty) gives the
// bytes of the diff of the joined texts: lines changed in place, lines put in or taken out (texts of other
// lengths), a last line without its break.
TEST(UnifiedDiff, TextsInPiecesGiveTheDiffOfTheJoinedTexts)
{
    std::mt19937 random(2712);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string lines[] = {"a\n", "b\r\n", "\r\n", "\n", "c\rd\n", "object X: TButton\r\n", "e"};
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::string> before;
        for (std::size_t count = below(30); count > 0; --count)
            before.push_back(lines[below(6)]);
        std::vector<std::string> after = before;
        for (std::size_t n = below(4); n > 0; --n) {
            const std::size_t at = below(after.size() + 1);
            switch (below(round % 2 == 0 ? 1 : 3)) {
            case 0:
                if (at < after.size())
                    after[at] = lines[below(6)];
                break;
            case 1: after.insert(after.begin() + static_cast<std::ptrdiff_t>(at), lines[below(6)]); break;
            default:
                if (at < after.size())
                    after.erase(after.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
        }
        std::string a;
        std::string b;
        for (const auto& line : before)
            a += line;
        for (const auto& line : after)
            b += line;
        if (below(4) == 0)
            a += lines[6];
        if (below(4) == 0)
            b += lines[6];
        std::string inPieces;
        appendUnifiedDiff("a.txt", "b.txt", cut(a, random), cut(b, random), inPieces);
        ASSERT_EQ(inPieces, diffOf(a, b)) << ::testing::PrintToString(a) << " to " << ::testing::PrintToString(b);
    }
}

// A line buffer's diff is that of its text as read and its text with the replaced lines, whatever its breaks,
// with a line replaced by several (as a uses clause grows) or by an empty one.
TEST(UnifiedDiff, ALineBufferShowsItsTextWithTheReplacedLines)
{
    std::mt19937 random(2713);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string breaks[] = {"\r\n", "\n", "\r"};
    const std::string replacements[] = {"", "x", "uses A,\r\n  B;", "y\nz"};
    for (int round = 0; round < 2000; ++round) {
        std::string text = round % 5 == 0 ? "\xEF\xBB\xBF" : "";
        const std::size_t start = text.size();
        for (std::size_t count = below(20); count > 0; --count) {
            text += std::string(below(3), static_cast<char>('a' + below(3)));
            if (count > 1 || below(2) == 0)
                text += breaks[below(3)];
        }
        LineBuffer buffer(text, start);
        for (std::size_t n = below(5); n > 0 && !buffer.empty(); --n)
            buffer.replace(below(buffer.size()), replacements[below(4)]);
        std::string fromBuffer;
        appendLineBufferDiff("a.txt", buffer, fromBuffer);
        std::string fromTexts;
        appendUnifiedDiff("a.txt", "a.txt", text, buffer.textWithReplacedLines(), fromTexts);
        ASSERT_EQ(fromBuffer, fromTexts) << ::testing::PrintToString(text);
    }
}

// A long diff goes out in parts as its hunks fill them: every part but the last holds diffPartSize bytes or
// more, ends with a whole hunk, and the parts make the diff.
TEST(UnifiedDiff, ALongDiffIsSpilledInPartsOfWholeHunks)
{
    std::string before;
    std::string after;
    for (int k = 0; k < 40000; ++k) {
        before += "line " + std::to_string(k) + "\r\n";
        after += k % 9 == 0 ? "changed " + std::to_string(k) + "\r\n" : "line " + std::to_string(k) + "\r\n";
    }
    const std::vector<std::string> parts = spilledParts(before, after);
    ASSERT_GT(parts.size(), 3u);
    std::string joined;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k + 1 < parts.size()) {
            EXPECT_GE(parts[k].size(), diffPartSize);
        }
        if (k > 0) {
            EXPECT_TRUE(parts[k].starts_with("@@ -")) << k;
        }
        joined += parts[k];
    }
    EXPECT_EQ(joined, diffOf(before, after));
}

// A hunk larger than a part (a form whose changes lie close together) is cut at its lines, so that no part grows
// to the hunk's size: every part but the last holds diffPartSizeInHunk bytes and at most one line more, ends a
// line, and the parts make the diff.
TEST(UnifiedDiff, AHunkLargerThanAPartIsSpilledAtItsLines)
{
    const struct {
        const char* what;
        int linesPut;  // lines put in after the changed ones, so that the texts differ in length
    } cases[] = {
        {"as many lines, every third changed", 0},
        {"a block of lines put in", 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before;
        std::string after;
        for (int k = 0; k < 20000; ++k) {
            before += "line " + std::to_string(k) + "\r\n";
            after += (c.linesPut == 0 && k % 3 == 0 ? "changed " : "line ") + std::to_string(k) + "\r\n";
            if (k == 100)
                for (int n = 0; n < c.linesPut; ++n)
                    after += "put in " + std::to_string(n) + "\r\n";
        }
        const std::string whole = diffOf(before, after);
        ASSERT_EQ(std::count(whole.begin(), whole.end(), '@'), 4) << "one hunk";
        const std::vector<std::string> parts = spilledParts(before, after);
        ASSERT_GT(parts.size(), 3u);
        std::string joined;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (k + 1 < parts.size()) {
                EXPECT_GE(parts[k].size(), diffPartSizeInHunk) << k;
                EXPECT_LT(parts[k].size(), diffPartSizeInHunk + 32) << k;
            }
            EXPECT_TRUE(parts[k].ends_with('\n')) << k;
            joined += parts[k];
        }
        EXPECT_EQ(joined, whole);
    }
}

TEST(UnifiedDiff, NamesThatWouldBreakAHeaderLineAreQuotedAsGnuDiffQuotesThem)
{
    const struct {
        std::string name;
        std::string shown;
    } names[] = {
        {"my proj/Main Form.pas", "my proj/Main Form.pas"},
        {"a\\b \"c\".pas", "a\\b \"c\".pas"},  // nothing that ends the name: as it is
        {"caf\xC3\xA9.pas", "caf\xC3\xA9.pas"},
        {"a\tb.pas", R"("a\tb.pas")"},
        {"a\nb.pas", R"("a\nb.pas")"},
        {"\"q\\\r\x01\x7F.pas", R"("\"q\\\r\001\177.pas")"},
    };
    for (const auto& [name, shown] : names) {
        std::string out;
        appendUnifiedDiff(name, name, "a\n", "b\n", out);
        EXPECT_EQ(out, "--- " + shown + "\t\n+++ " + shown + "\t\n@@ -1,1 +1,1 @@\n-a\n+b\n") << name;
    }
}
