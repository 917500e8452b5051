#include "base/ByteSink.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "files/Handle.h"
#include "files/WriteBehind.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::messageOf;
using quillbox::testsupport::readBytes;
using quillbox::testsupport::writeBytes;

namespace {

std::string sampleBytes(std::size_t n, unsigned seed)
{
    std::string bytes(n, '\0');
    for (std::size_t k = 0; k < n; ++k)
        bytes[k] = static_cast<char>((k * 131 + k / 7 + seed) & 0xFF);
    return bytes;
}

// How a producer hands its output over: views copied, or a writer's window whose buffer the sink may take.
enum class Way { View, Window };

struct Piece {
    Way way;
    std::size_t size;
};

// Gives each piece to the sink as a writer does; a window keeps kept bytes of its own behind the piece, which
// must come back at its start.
void give(ByteSink& sink, const std::vector<Piece>& pieces, std::string& expected)
{
    std::string window;
    unsigned seed = 0;
    for (const Piece& piece : pieces) {
        const std::string bytes = sampleBytes(piece.size, ++seed);
        expected += bytes;
        if (piece.way == Way::View) {
            sink.append(bytes);
            continue;
        }
        const std::string kept = "kept " + std::to_string(seed);
        window.resize(std::max(window.size(), bytes.size() + kept.size() + 100));
        bytes.copy(window.data(), bytes.size());
        kept.copy(window.data() + bytes.size(), kept.size());
        sink.appendWindow(window, bytes.size(), kept.size());
        ASSERT_GE(window.size(), bytes.size() + kept.size());
        ASSERT_EQ(window.substr(0, kept.size()), kept);
    }
}

constexpr std::size_t MiB = std::size_t{1} << 20;

// The bytes of an output made as it goes reach its file in order however they are handed over: pieces of a MiB
// or of a few bytes, views and windows mixed, a piece larger than the queue's room, a count patched and a start
// from nothing again while pieces are queued.
TEST(OutputAsMade, EveryByteReachesTheFileInOrder)
{
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
    };
    std::vector<Piece> manySmall;
    for (int k = 0; k < 3000; ++k)
        manySmall.push_back({k % 3 ? Way::View : Way::Window, static_cast<std::size_t>(1 + k % 1000)});
    const std::vector<Case> cases = {
        {"one piece", {{Way::Window, 1000}}},
        {"windows of a MiB", {{Way::Window, MiB}, {Way::Window, MiB}, {Way::Window, MiB}, {Way::Window, MiB},
                              {Way::Window, MiB}, {Way::Window, MiB}, {Way::View, 77}}},
        {"views of a MiB", {{Way::View, MiB}, {Way::View, MiB}, {Way::View, MiB}, {Way::View, MiB}, {Way::View, 5}}},
        {"growing windows", {{Way::Window, 10}, {Way::Window, MiB / 2}, {Way::Window, MiB}, {Way::Window, 3 * MiB},
                             {Way::Window, 1}, {Way::Window, 2 * MiB}}},
        {"a large piece between", {{Way::Window, MiB}, {Way::Window, MiB}, {Way::View, 9 * MiB}, {Way::Window, MiB},
                                   {Way::View, 3}}},
        {"many small", manySmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("OUT.TXT");
        writeBytes(path, "the old file");
        std::string expected;
        replaceFileAsMade(path, [&](ByteSink& sink) { give(sink, c.pieces, expected); });
        EXPECT_TRUE(readBytes(path) == expected) << "not the bytes given, " << readBytes(path).size() << " of "
                                                 << expected.size();
    }
}

TEST(OutputAsMade, CountsPatchedAndRestartsWaitForTheQueuedPieces)
{
    TempDir dir;
    const std::string path = dir.file("OUT.DFM");
    std::string expected;
    replaceFileAsMade(path, [&](ByteSink& sink) {
        std::string dropped;
        give(sink, {{Way::Window, MiB}, {Way::Window, MiB}, {Way::Window, MiB}}, dropped);
        sink.restart();
        give(sink, {{Way::Window, MiB}, {Way::Window, MiB}, {Way::Window, MiB}, {Way::Window, 100}}, expected);
        // Patched while the pieces around it may still be queued.
        sink.overwrite(MiB - 2, "PATCH");
        expected.replace(MiB - 2, 5, "PATCH");
        give(sink, {{Way::Window, MiB}, {Way::View, 10}}, expected);
        sink.overwrite(3 * MiB + 50, "AGAIN");
        expected.replace(3 * MiB + 50, 5, "AGAIN");
    });
    EXPECT_TRUE(readBytes(path) == expected) << readBytes(path).size() << " bytes of " << expected.size();
}

// A producer that fails while pieces are queued, or after they went: the old file as it was, nothing beside it.
TEST(OutputAsMade, AFailureWhilePiecesAreQueuedLeavesTheOldFile)
{
    for (const std::size_t pieces : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}, std::size_t{40}}) {
        SCOPED_TRACE(pieces);
        TempDir dir;
        const std::string path = dir.file("OUT.TXT");
        writeBytes(path, "the old file");
        const std::string message = messageOf([&] {
            replaceFileAsMade(path, [&](ByteSink& sink) {
                std::string given;
                give(sink, std::vector<Piece>(pieces, {Way::Window, MiB}), given);
                fail("Invalid property value");
            });
        });
        EXPECT_EQ(message, "Invalid property value");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"OUT.TXT"});
        EXPECT_EQ(readBytes(path), "the old file");
    }
}

// A write that fails on the thread is told at the next piece or at the end, and nothing after it is written.
TEST(OutputAsMade, AWriteFailingBehindIsToldAndStopsTheWriting)
{
    TempDir dir;
    const std::string path = dir.file("READ.ONLY");
    writeBytes(path, "bytes");
    const files::Opened opened = files::systemCalls().open(path, files::OpenFor::Reading);
    ASSERT_NE(opened.handle, files::noHandle);
    const files::OwnedHandle handle(opened.handle);
    for (const std::size_t pieces : {std::size_t{1}, std::size_t{2}, std::size_t{6}}) {
        SCOPED_TRACE(pieces);
        files::WriteBehind behind(handle.get(), {});
        files::SystemError told = 0;
        std::string window(MiB, 'x');
        for (std::size_t k = 0; k < pieces && told == 0; ++k)
            told = behind.write(window, MiB, 0);
        if (told == 0)
            told = behind.finish();
        EXPECT_NE(told, 0);
        EXPECT_EQ(behind.write("more"), told);
        EXPECT_EQ(behind.finish(), told);
    }
    EXPECT_EQ(readBytes(path), "bytes");
}

} // namespace
