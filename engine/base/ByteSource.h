#pragma once

// Where input comes from as it is needed, so that a large input never needs to be held whole: a file read in
// chunks (engine/files, FileChunks.h) or bytes in memory. The counterpart of ByteSink.h.
//
// ChunkedInput holds the input in one buffer that is reused. A reader asks for the bytes it needs next with
// need(n); the buffer then keeps only the bytes not let go with release(), moves them to its start and reads on
// into the room behind them, growing only when a single run of needed bytes is larger than the buffer (one large
// value), and never beyond what the input holds: a length read from a damaged input costs no memory. Views into
// held() last until the next need() or rewind(); bytes before the released point are gone then.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace quillbox {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads the next bytes of the input into into, up to size of them; 0 only at the end. Failures (a read
    // error, an input that changed while it was read) are exceptions.
    virtual std::size_t read(char* into, std::size_t size) = 0;
    // Starts the input again from its first byte.
    virtual void rewind() = 0;
    // The input's size, where it is known: ChunkedInput then never holds room for more than there is.
    virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
};

// Bytes in memory as a source, for tests and for callers that hold the input anyway.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

    std::size_t read(char* into, std::size_t size) override;
    void rewind() override { at_ = 0; }
    std::optional<std::uint64_t> size() const override { return bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

class ChunkedInput {
public:
    // The buffer's size unless a test asks for less: a MiB.
    static constexpr std::size_t defaultChunk = std::size_t{1} << 20;
    // Bytes past the end of held() that may always be read (their values are any), so that short pieces near the
    // end can be loaded in whole words.
    static constexpr std::size_t slack = 16;

    explicit ChunkedInput(ByteSource& source, std::size_t chunk = 0);
    ChunkedInput(const ChunkedInput&) = delete;
    ChunkedInput& operator=(const ChunkedInput&) = delete;

    // The bytes read and not yet dropped; they start at offset() of the input.
    std::string_view held() const { return {start_, static_cast<std::size_t>(end_ - start_)}; }
    std::uint64_t offset() const { return offset_; }

    // Makes held() at least n bytes long, reading on; false when the input ends first (held() is then all of the
    // rest). The held bytes may move to make room: earlier views into held() end here.
    bool need(std::size_t n);
    // The first n bytes of held() are no longer needed: held() starts after them (their room is taken back by the
    // next need() that reads).
    void release(std::size_t n)
    {
        start_ += n;
        offset_ += n;
    }
    // Whether the source has told its end (held() is then the rest of the input).
    bool ended() const { return ended_; }
    // The input again from its first byte, nothing held.
    void rewind();

    // The chunk size a ChunkedInput made with chunk 0 gets: defaultChunk, unless a test asks for less (0 gives
    // defaultChunk again), so that every value of a small input straddles the end of a chunk.
    static void setChunkForTesting(std::size_t bytes);

private:
    void moveHeldToStart();
    std::size_t grownCapacity(std::size_t n) const;
    void grow(std::size_t capacity);

    ByteSource& source_;
    std::size_t chunk_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;  // without the slack
    const char* start_ = nullptr;
    const char* end_ = nullptr;
    std::uint64_t offset_ = 0;
    bool ended_ = false;
};

} // namespace quillbox
