/*
 * Hands filled buffers to one writing thread through three strings that circulate between the free
 * list, the caller and the queue. A write takes a free string, fills or swaps it and queues it;
 * the thread writes it out and gives it back. One mutex guards the lists and flags, and one
 * condition variable serves both sides, so wake-ups go to all waiters. The first error sticks and
 * ends the writing. Call finish before destruction if the queued bytes are to reach the file.
 */
#include "files/WriteBehind.h"

#include "files/Handle.h"

#include <cstring>
#include <utility>

namespace quillbox::files {

void WritebackSteps::wrote(Handle handle, std::uint64_t count)
{
    size_ += count;
    // With pieces of 2 MiB, the second call brings the gap to 4 MiB, starts writeback for that
    // range and moves the mark to 4 MiB.
    if (size_ - writtenBack_ >= step) {
        systemCalls().startWriteback(handle, writtenBack_, size_ - writtenBack_);
        writtenBack_ = size_;
    }
}

WriteBehind::WriteBehind(Handle handle, const WritebackSteps& steps)
    : handle_(handle), steps_(steps), free_(pieces), thread_([this] { run(); })
{
}

WriteBehind::~WriteBehind()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

SystemError WriteBehind::write(std::string_view bytes)
{
    if (bytes.size() > pieceRoom) {
        // finish leaves the thread idle, so this thread may use the handle's position and steps_
        // without the lock.
        if (const SystemError error = finish())
            return error;
        const SystemError error = writeAll(handle_, bytes);
        if (error == 0)
            steps_.wrote(handle_, bytes.size());
        const std::lock_guard lock(mutex_);
        if (error_ == 0)
            error_ = error;
        return error_;
    }
    std::string piece;
    if (const SystemError error = freePiece(piece))
        return error;
    piece.assign(bytes);  // outside the lock: the thread may write the one before meanwhile
    queue(std::move(piece), bytes.size());
    return 0;
}

SystemError WriteBehind::write(std::string& window, std::size_t count, std::size_t kept)
{
    std::string piece;
    if (const SystemError error = freePiece(piece))
        return error;
    // A piece's room only grows, so that once each has the window's size no byte is cleared again.
    if (piece.size() < window.size())
        piece.resize(window.size());
    // The kept bytes are copied before the swap gives window's buffer away; count + kept must not
    // exceed window's size.
    std::memcpy(piece.data(), window.data() + count, kept);
    std::swap(piece, window);
    queue(std::move(piece), count);
    return 0;
}

SystemError WriteBehind::freePiece(std::string& piece)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty() || error_ != 0; });
    if (error_ != 0)
        return error_;
    piece = std::move(free_.back());
    free_.pop_back();
    return 0;
}

void WriteBehind::queue(std::string&& piece, std::size_t count)
{
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back({std::move(piece), count});
    }
    changed_.notify_all();
}

SystemError WriteBehind::finish()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (queued_.empty() && !writing_) || error_ != 0; });
    return error_;
}

void WriteBehind::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !queued_.empty() || stopping_; });
        if (stopping_)
            return;
        Piece piece = std::move(queued_.front());
        queued_.pop_front();
        // Set under the same lock as the pop, or finish could see an empty queue while this piece
        // is still being written.
        writing_ = true;
        lock.unlock();
        const SystemError error = writeAll(handle_, {piece.bytes.data(), piece.count});
        if (error == 0)
            steps_.wrote(handle_, piece.count);
        lock.lock();
        writing_ = false;
        free_.push_back(std::move(piece.bytes));
        if (error != 0) {
            error_ = error;
            queued_.clear();
        }
        lock.unlock();
        changed_.notify_all();
        lock.lock();
        if (error_ != 0) {
            // Nothing more is written; the caller is told at its next write or at finish.
            changed_.wait(lock, [&] { return stopping_; });
            return;
        }
    }
}

} // namespace quillbox::files
