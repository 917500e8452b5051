#pragma once

#include "base/Messages.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace quillbox {

// Every failure of the engine and of the model is an Error carrying the exact text that the user sees
// (the error box adds the full stop).
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message), message_(message) {}
    // A failure of a call on the file at path, with the system's reason for it ("No space left on device"):
    // the message stays the one the window shows; the command line may add the path and the reason.
    Error(const std::string& message, std::string path, std::string reason)
        : std::runtime_error(message), message_(message), path_(std::move(path)), reason_(std::move(reason))
    {
    }
    // The same failure, told as concerning the file at path (a form, unit or backup of a run).
    Error(const Error& failure, std::string path)
        : std::runtime_error(failure), message_(failure.message_), path_(std::move(path)), reason_(failure.reason_)
    {
    }

    // The whole message: what() stops at the first NUL byte a quoted name may hold.
    const std::string& message() const { return message_; }
    // The file the failure concerns, where the code that raised or passed it knew it; empty otherwise.
    const std::string& path() const { return path_; }
    // The system's reason, where a system call failed; empty otherwise.
    const std::string& reason() const { return reason_; }

private:
    std::string message_;
    std::string path_;
    std::string reason_;
};

// The message with what the command line adds: the path in front where the message does not name it, and the
// system's reason after it ("PATH: Stream write error (No space left on device)").
std::string messageWithPathAndReason(const Error& error);
// The message with the system's reason after it, where there is one.
std::string messageWithReason(const Error& error);

// The one way failures are raised: the message pattern with its "%s" (if any) replaced by the argument.
[[noreturn]] void fail(std::string_view pattern, std::string_view argument = {});

// The text of a message pattern with its first "%s" replaced by the argument.
std::string formatMessage(std::string_view pattern, std::string_view argument);

// Runs call; a failure that does not yet tell the file it concerns is raised again as concerning path.
template <typename F>
decltype(auto) concerning(const std::string& path, F&& call)
{
    try {
        return call();
    } catch (const Error& e) {
        if (!e.path().empty())
            throw;
        throw Error(e, path);
    }
}

// Runs call, turning an allocation that fails into the one message for it, msg::outOfMemory: std::bad_alloc, and
// std::length_error, a size past what a string or vector can hold at all (as a size read from a file may ask).
template <typename F>
decltype(auto) withOutOfMemoryReported(F&& call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        fail(msg::outOfMemory);
    } catch (const std::length_error&) {
        fail(msg::outOfMemory);
    }
}

} // namespace quillbox
