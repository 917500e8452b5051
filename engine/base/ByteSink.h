#pragma once

// Where output goes as it is made, so that a large output never needs to be held whole: a file being written
// (engine/files) or a string. The bytes come in order; a length that is known only after the bytes it counts is
// written over its place once known.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillbox {

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // The next bytes of the output.
    virtual void append(std::string_view bytes) = 0;
    // The first count bytes of a writer's window as the next bytes of the output; the kept bytes behind them come
    // back at the window's start. A sink that keeps the bytes without copying them takes the window's buffer and
    // gives back another of at least its size.
    virtual void appendWindow(std::string& window, std::size_t count, std::size_t kept)
    {
        append({window.data(), count});
        std::memmove(window.data(), window.data() + count, kept);
    }
    // Bytes already appended at offset at, written again (a count patched in).
    virtual void overwrite(std::uint64_t at, std::string_view bytes) = 0;
    // Drops everything appended: the output starts again from nothing.
    virtual void restart() = 0;
};

// The output appended to a string.
class StringSink final : public ByteSink {
public:
    explicit StringSink(std::string& out) : out_(out), start_(out.size()) {}

    void append(std::string_view bytes) override { out_.append(bytes); }
    void overwrite(std::uint64_t at, std::string_view bytes) override
    {
        out_.replace(start_ + static_cast<std::size_t>(at), bytes.size(), bytes);
    }
    void restart() override { out_.resize(start_); }

private:
    std::string& out_;
    const std::size_t start_;
};

} // namespace quillbox
