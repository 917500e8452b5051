#include "base/ByteSource.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "files/FileSource.h"
#include "form/FormFileHead.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::messageOf;
using quillbox::testsupport::writeBytes;

namespace {

std::string sampleBytes(std::size_t n)
{
    std::string bytes(n, '\0');
    for (std::size_t k = 0; k < n; ++k)
        bytes[k] = static_cast<char>((k * 131 + k / 7) & 0xFF);
    return bytes;
}

// The input read back in pieces of the given lengths, each needed whole, then released: what a reader of values
// does.
std::string readInPieces(ChunkedInput& input, std::size_t piece)
{
    std::string got;
    for (;;) {
        const bool whole = input.need(piece);
        const std::string_view held = input.held();
        const std::size_t n = std::min(piece, held.size());
        EXPECT_EQ(input.offset(), got.size());
        got.append(held.substr(0, n));
        input.release(n);
        if (!whole)
            return got;
    }
}

} // namespace

TEST(ChunkedInput, GivesEveryByteOnceWhateverTheChunkAndPieceSizes)
{
    const std::string bytes = sampleBytes(10000);
    for (const std::size_t chunk : {1u, 7u, 64u, 4096u, 1u << 20})
        for (const std::size_t piece : {1u, 3u, 64u, 65u, 5000u, 20000u}) {
            MemorySource source(bytes);
            ChunkedInput input(source, chunk);
            EXPECT_EQ(readInPieces(input, piece), bytes) << "chunk " << chunk << ", piece " << piece;
            EXPECT_TRUE(input.ended());
        }
}

TEST(ChunkedInput, KeepsWhatIsNotReleasedAndGrowsOnlyForAValueLargerThanTheChunk)
{
    const std::string bytes = sampleBytes(300);
    MemorySource source(bytes);
    ChunkedInput input(source, 16);
    ASSERT_TRUE(input.need(10));
    input.release(4);
    // Bytes 4 to 9 are still needed: a larger need keeps them, in front of what it reads.
    ASSERT_TRUE(input.need(6 + 100));
    EXPECT_EQ(input.offset(), 4u);
    EXPECT_EQ(input.held().substr(0, 106), std::string_view(bytes).substr(4, 106));
    // A need within the chunk after a release reads no more than the chunk holds.
    input.release(106);
    ASSERT_TRUE(input.need(1));
    EXPECT_EQ(input.offset(), 110u);
    EXPECT_LE(input.held().size(), 106u);
    EXPECT_EQ(input.held()[0], bytes[110]);
    // Past the end: all of the rest, and false.
    input.release(0);
    EXPECT_FALSE(input.need(1000));
    EXPECT_EQ(input.held(), std::string_view(bytes).substr(110));
    input.rewind();
    EXPECT_EQ(readInPieces(input, 9), bytes);
}

// Tells how much room each read was offered: the room the input holds for its bytes.
class RoomSeen final : public ByteSource {
public:
    RoomSeen(std::string_view bytes, bool sizeKnown) : bytes_(bytes), sizeKnown_(sizeKnown) {}

    std::size_t read(char* into, std::size_t size) override
    {
        largestRoom = std::max(largestRoom, size);
        return bytes_.read(into, size);
    }
    void rewind() override { bytes_.rewind(); }
    std::optional<std::uint64_t> size() const override
    {
        return sizeKnown_ ? bytes_.size() : std::nullopt;
    }

    std::size_t largestRoom = 0;

private:
    MemorySource bytes_;
    bool sizeKnown_;
};

// A length read from a damaged input (a count of 2 GiB in a form of 300 bytes) asks for more than there is: the
// room stays within what the input holds.
TEST(ChunkedInput, HoldsNoRoomForMoreThanTheInputHas)
{
    const std::string bytes = sampleBytes(300);
    for (const bool sizeKnown : {true, false}) {
        RoomSeen source(bytes, sizeKnown);
        ChunkedInput input(source, 64);
        ASSERT_TRUE(input.need(10));
        input.release(10);
        EXPECT_FALSE(input.need(std::size_t{1} << 31));
        EXPECT_EQ(input.held(), std::string_view(bytes).substr(10));
        EXPECT_LE(source.largestRoom, sizeKnown ? 300u - 10u + 1u : 2 * 300u) << sizeKnown;
    }
}

TEST(FileSource, ReadsTheFileInChunksAndJudgesItsHeadAsReadFileDoes)
{
    TempDir dir;
    const std::string path = dir.file("a.dfm");
    const std::string bytes = "\xFF\x0A\x00" + sampleBytes(70000);
    writeBytes(path, bytes);
    FileSource file(path, checkFormFileHead);
    ChunkedInput input(file, 1000);
    EXPECT_EQ(readInPieces(input, 333), bytes);
    EXPECT_NO_THROW(file.checkUnchanged());
    input.rewind();
    EXPECT_EQ(readInPieces(input, 4097), bytes);

    const std::string notAForm = dir.file("b.dfm");
    writeBytes(notAForm, "hello " + sampleBytes(10));
    EXPECT_EQ(messageOf([&] { FileSource refused(notAForm, checkFormFileHead); }),
              messageOf([&] { readFile(notAForm, checkFormFileHead); }));
    EXPECT_EQ(messageOf([&] { FileSource missing(dir.file("none.dfm")); }),
              messageOf([&] { readFile(dir.file("none.dfm")); }));
    EXPECT_EQ(messageOf([&] { FileSource directory(dir.path().string()); }),
              messageOf([&] { readFile(dir.path().string()); }));
}

TEST(FileSource, AFileChangedWhileItIsReadFailsAsChanged)
{
    QUILLBOX_SKIP_ON_WINDOWS("a file open for reading there is shared for reading only: no other program writes it");
    TempDir dir;
    const std::string path = dir.file("a.dfm");
    const std::string bytes = sampleBytes(5000);
    const std::string changed = "File " + path + " was changed during the conversion";
    enum class Change { Truncated, Extended, RewrittenInPlace };
    for (const Change change : {Change::Truncated, Change::Extended, Change::RewrittenInPlace}) {
        writeBytes(path, bytes);
        const auto written = std::filesystem::last_write_time(path);
        FileSource file(path);
        ChunkedInput input(file, 1024);
        ASSERT_TRUE(input.need(1000));
        switch (change) {
        case Change::Truncated:
            std::filesystem::resize_file(path, 3000);
            break;
        case Change::Extended:
            std::filesystem::resize_file(path, 6000);
            break;
        case Change::RewrittenInPlace:
            writeBytes(path, sampleBytes(4999) + "x");
            break;
        }
        // Same size, a later time: what a writer leaves whatever the clock's grain.
        std::filesystem::last_write_time(path, written + std::chrono::seconds(2));
        EXPECT_EQ(messageOf([&] { while (input.need(input.held().size() + 1)) input.release(input.held().size()); }),
                  changed)
            << static_cast<int>(change);
        EXPECT_EQ(messageOf([&] { file.checkUnchanged(); }), changed);
    }
}
