#pragma once

// A file's bytes written in order by a thread of their own, so that the caller makes the next bytes while the
// system takes the last ones (copies them into its cache, starts their way to the disk). A conversion's output is
// more than twice its input, and taking it costs the system about as much time as making it.

#include "files/SystemCalls.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillbox::files {

// Where a file written in order has its writeback started: every few MiB, so that the flush before the file
// takes its name waits for little more than the last piece.
class WritebackSteps {
public:
    void wrote(Handle handle, std::uint64_t count);
    void restart() { size_ = writtenBack_ = 0; }

private:
    static constexpr std::uint64_t step = std::uint64_t{4} << 20;
    std::uint64_t size_ = 0;
    std::uint64_t writtenBack_ = 0;
};

class WriteBehind {
public:
    // Writes go on at the handle's position; steps go on from where the caller left them.
    WriteBehind(Handle handle, const WritebackSteps& steps);
    // Stops the thread once its write at hand returns; what was queued and not written is dropped.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues a copy of bytes (waiting while every piece's room is queued). A piece larger than that room is
    // written here, after those before it, rather than copied. The error of the first write that failed, so far,
    // 0 if none; after an error nothing more is written.
    SystemError write(std::string_view bytes);
    // The first count bytes of window queued as they are: window's buffer is queued, and another piece's room
    // comes back in window, of at least its size, the kept bytes behind them at its start.
    SystemError write(std::string& window, std::size_t count, std::size_t kept);
    // Waits until every queued piece is written; the error of the first write that failed, 0 if none.
    SystemError finish();
    // The steps of the bytes written, for one who goes on writing without the thread (after finish).
    const WritebackSteps& steps() const { return steps_; }

private:
    static constexpr std::size_t pieces = 3;
    static constexpr std::size_t pieceRoom = std::size_t{2} << 20;

    void run();
    // A free piece's room, or the first error.
    SystemError freePiece(std::string& piece);
    void queue(std::string&& piece, std::size_t count);

    const Handle handle_;
    WritebackSteps steps_;  // the thread's while it runs
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> free_;
    struct Piece {
        std::string bytes;
        std::size_t count;  // of bytes, those to write
    };
    std::deque<Piece> queued_;
    bool writing_ = false;   // the thread holds a piece
    bool stopping_ = false;
    SystemError error_ = 0;
    std::thread thread_;  // last: started once the rest is set up
};

} // namespace quillbox::files
