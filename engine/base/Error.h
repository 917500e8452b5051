#pragma once

#include "base/Messages.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillbox {

// Every failure of the engine and of the model is an Error carrying the exact text that the user sees
// (the error box adds the full stop).
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The one way failures are raised: the message pattern with its "%s" (if any) replaced by the argument.
[[noreturn]] void fail(std::string_view pattern, std::string_view argument = {});

// The text of a message pattern with its first "%s" replaced by the argument.
std::string formatMessage(std::string_view pattern, std::string_view argument);

// Runs call, turning an allocation that fails into the one message for it, msg::outOfMemory.
template <typename F>
decltype(auto) withOutOfMemoryReported(F&& call);

template <typename F>
decltype(auto) withOutOfMemoryReported(F&& call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        fail(msg::outOfMemory);
    }
}

} // namespace quillbox
