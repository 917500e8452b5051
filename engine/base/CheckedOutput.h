#pragma once

// Output for a place that cannot be taken back once written into (standard output, a device, a FIFO): it gets
// bytes only once the whole output has been made without a failure, yet a large output is never held whole.
// The output is made once to check it, held while it is small; a larger one is made again and given on as it
// comes. The producer must give the same bytes each time it runs.

#include "base/ByteSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbox {

class CheckedOutput {
public:
    using Produce = std::function<void(ByteSink&)>;
    using Write = std::function<void(std::string_view)>;

    // The output held whole up to this size: one conversion of a small form, two of a large one.
    static constexpr std::size_t defaultHeld = std::size_t{8} << 20;

    // Makes the output once, checking it: throws what produce throws, having written nothing.
    explicit CheckedOutput(Produce produce, std::size_t held = defaultHeld);

    // Gives the checked output to write, in order, in pieces: the bytes held, or the output made again.
    void writeTo(const Write& write);

private:
    Produce produce_;
    std::string held_;
    bool heldWhole_ = true;
    std::size_t restarts_ = 0;
    // The last bytes each count patched in after its bytes went on: (offset, byte), in offset order.
    std::vector<std::pair<std::uint64_t, char>> patches_;
};

} // namespace quillbox
