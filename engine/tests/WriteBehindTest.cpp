#include "base/ByteSink.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "files/Handle.h"
#include "files/WriteBehind.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <cerrno>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#if defined(__linux__) && defined(__NR_clone3)
// From here on this process starts no thread: clone and clone3 fail as they do at the user's limit of processes.
bool refuseThreads()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// An output past its first piece where no thread can be started is written whole by the converting thread.
TEST(OutputAsMade, WithNoThreadToBeHadEveryByteIsWrittenAllTheSame)
{
    TempDir dir;
    const std::string path = dir.file("OUT.TXT");
    writeBytes(path, "the old file");
    const std::vector<Piece> pieces = {{Way::Window, MiB}, {Way::View, MiB}, {Way::Window, MiB},
                                       {Way::View, 9 * MiB}, {Way::Window, MiB}, {Way::View, 3}};
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Only what a child may do after a fork: no test assertions, an exit status for each way it went.
        if (!refuseThreads())
            _exit(2);
        try {
            std::thread([] {}).join();
            _exit(3);
        } catch (const std::system_error&) {
        }
        try {
            std::string given;
            replaceFileAsMade(path, [&](ByteSink& sink) { give(sink, pieces, given); });
        } catch (...) {
            _exit(4);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no filter, 3: a thread started all the same, 4: the conversion failed";
    std::string given;
    {
        TempDir other;
        const std::string twin = other.file("OUT.TXT");
        replaceFileAsMade(twin, [&](ByteSink& sink) { give(sink, pieces, given); });
    }
    EXPECT_TRUE(readBytes(path) == given) << readBytes(path).size() << " bytes of " << given.size();
}
#endif

} // namespace
