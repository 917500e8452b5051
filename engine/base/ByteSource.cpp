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

// The kept bytes at the buffer's start, with room behind them for at least n held bytes in all: the buffer is
// made larger only for an n beyond it, and then to n exactly (a large value is read once, whole).
void ChunkedInput::makeRoom(std::size_t n)
{
    const char* const kept = start_;
    const auto keptSize = static_cast<std::size_t>(end_ - kept);
    const std::size_t wanted = std::max(n, chunk_);
    if (wanted > capacity_) {
        withOutOfMemoryReported([&] {
            std::unique_ptr<char[]> larger(new char[wanted + slack]);
            if (keptSize != 0)
                std::memcpy(larger.get(), kept, keptSize);
            std::memset(larger.get() + wanted, 0, slack);
            buffer_ = std::move(larger);
        });
        capacity_ = wanted;
    } else if (kept != buffer_.get() && keptSize != 0) {
        std::memmove(buffer_.get(), kept, keptSize);
    }
    start_ = buffer_.get();
    end_ = start_ + keptSize;
}

bool ChunkedInput::need(std::size_t n)
{
    if (static_cast<std::size_t>(end_ - start_) >= n)
        return true;
    if (ended_)
        return false;
    makeRoom(n);
    char* const buffer = buffer_.get();
    auto held = static_cast<std::size_t>(end_ - start_);
    // As much as the buffer holds: one large read instead of many small ones.
    while (held < n) {
        const std::size_t got = source_.read(buffer + held, capacity_ - held);
        if (got == 0) {
            ended_ = true;
            break;
        }
        held += got;
        end_ = start_ + held;
    }
    return held >= n;
}

void ChunkedInput::rewind()
{
    source_.rewind();
    start_ = end_ = buffer_.get();
    offset_ = 0;
    ended_ = false;
}

} // namespace quillbox
