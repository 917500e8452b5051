#include "base/ByteSource.h"

#include "base/Error.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace quillbox {

namespace {

std::atomic<std::size_t> chunkForTesting{0};

} // namespace

std::size_t MemorySource::read(char* into, std::size_t size)
{
    const std::size_t n = std::min(size, bytes_.size() - at_);
    if (n != 0)
        std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    return n;
}

ChunkedInput::ChunkedInput(ByteSource& source, std::size_t chunk) : source_(source), chunk_(chunk)
{
    if (chunk_ == 0)
        chunk_ = chunkForTesting.load(std::memory_order_relaxed);
    if (chunk_ == 0)
        chunk_ = defaultChunk;
}

void ChunkedInput::setChunkForTesting(std::size_t bytes)
{
    chunkForTesting.store(bytes, std::memory_order_relaxed);
}

void ChunkedInput::moveHeldToStart()
{
    const auto held = static_cast<std::size_t>(end_ - start_);
    if (start_ != buffer_.get() && held != 0)
        std::memmove(buffer_.get(), start_, held);
    start_ = buffer_.get();
    end_ = start_ + held;
}

// Room for n held bytes, read a chunk at a time; but no more than the rest of the input and one byte to see its end
// (a count from a damaged input may ask for gigabytes), and where its size is not known (or was passed: the input
// grew) twice the room there was, so that the room stays within twice the bytes there are.
std::size_t ChunkedInput::grownCapacity(std::size_t n) const
{
    const std::size_t wanted = std::max(n, chunk_);
    const std::size_t doubled = std::max(chunk_, 2 * capacity_);
    std::size_t limit = doubled;
    if (const std::optional<std::uint64_t> total = source_.size(); total && *total >= offset_) {
        const std::uint64_t rest = *total - offset_ + 1;
        if (rest > capacity_)
            limit = static_cast<std::size_t>(std::min<std::uint64_t>(rest, ~std::size_t{0}));
    }
    return std::min(wanted, limit);
}

void ChunkedInput::grow(std::size_t capacity)
{
    const auto held = static_cast<std::size_t>(end_ - start_);
    withOutOfMemoryReported([&] {
        std::unique_ptr<char[]> larger(new char[capacity + slack]);
        if (held != 0)
            std::memcpy(larger.get(), start_, held);
        std::memset(larger.get() + capacity, 0, slack);
        buffer_ = std::move(larger);
    });
    capacity_ = capacity;
    start_ = buffer_.get();
    end_ = start_ + held;
}

bool ChunkedInput::need(std::size_t n)
{
    if (static_cast<std::size_t>(end_ - start_) >= n)
        return true;
    if (ended_)
        return false;
    if (n > capacity_)
        grow(grownCapacity(n));
    else
        moveHeldToStart();
    for (;;) {
        const auto held = static_cast<std::size_t>(end_ - start_);
        if (held >= n)
            return true;
        if (held == capacity_)
            grow(grownCapacity(n));
        // As much as the room holds: one large read instead of many small ones.
        const std::size_t got = source_.read(buffer_.get() + held, capacity_ - held);
        if (got == 0) {
            ended_ = true;
            return false;
        }
        end_ += got;
    }
}

void ChunkedInput::rewind()
{
    source_.rewind();
    start_ = end_ = buffer_.get();
    offset_ = 0;
    ended_ = false;
}

} // namespace quillbox
