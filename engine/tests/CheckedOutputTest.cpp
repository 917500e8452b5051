// Output checked whole before any of it is written: the bytes written are those of the output as a string would
// hold them (counts patched in, restarts dropped), whether held or made again, and a failure writes nothing.

#include "base/CheckedOutput.h"
#include "base/Error.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillbox;

namespace {

// An output of pieces with counts patched in once their bytes are long gone, and restarted from nothing part way
// (as a text that finds late that it needs a byte order mark).
void producePieces(ByteSink& sink, bool restarts, bool failsAtEnd)
{
    for (std::uint64_t pass = 0; pass < (restarts ? 2u : 1u); ++pass) {
        if (pass == 1)
            sink.restart();
        sink.append(pass == 1 ? "MARK" : "");
        sink.append("size????");
        for (int k = 0; k < 40; ++k)
            sink.append("piece " + std::to_string(k) + ";");
        sink.overwrite(4 * pass + 4, "1234");
        sink.append("count?");
        sink.append("tail");
        sink.overwrite(4 * pass + 4, "5678");  // patched twice: the later wins
        sink.overwrite(4 * pass + 4 + 8 + 270, "!");
    }
    if (failsAtEnd)
        throw Error("Unsupported property value type 127");
}

} // namespace

TEST(CheckedOutput, WritesWhatAStringWouldHoldWhetherHeldOrMadeAgain)
{
    for (const bool restarts : {false, true}) {
        std::string expected;
        StringSink whole(expected);
        producePieces(whole, restarts, false);
        for (const std::size_t held : {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{299},
                                       expected.size(), std::size_t{1} << 20}) {
            int made = 0;
            CheckedOutput output(
                [&](ByteSink& sink) {
                    ++made;
                    producePieces(sink, restarts, false);
                },
                held);
            EXPECT_EQ(made, 1);
            std::string written;
            int pieces = 0;
            output.writeTo([&](std::string_view bytes) {
                written += bytes;
                ++pieces;
            });
            EXPECT_EQ(written, expected) << "held " << held << ", restarts " << restarts;
            const bool wasHeld = held >= expected.size();
            EXPECT_EQ(made, wasHeld ? 1 : 2) << "held " << held;
            if (wasHeld) {
                EXPECT_EQ(pieces, 1);
            }
        }
    }
}

TEST(CheckedOutput, AFailureWritesNothing)
{
    for (const std::size_t held : {std::size_t{0}, std::size_t{1} << 20}) {
        std::string written;
        EXPECT_EQ(testsupport::messageOf([&] {
                      CheckedOutput output([](ByteSink& sink) { producePieces(sink, true, true); }, held);
                      output.writeTo([&](std::string_view bytes) { written += bytes; });
                  }),
                  "Unsupported property value type 127");
        EXPECT_EQ(written, "");
    }
}
