#pragma once

// Runs a piece of a test in a forked child, for what must not touch the test process itself: resource
// limits, a process that dies on purpose, a crash that is the fault under test.

#include <cstddef>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillbox::testsupport {

struct ChildOutcome {
    int exitStatus = -1;  // -1 when the child was ended by a signal
    std::string output;   // what the body returned, when it returned
};

// Forks, runs body (a callable returning std::string) in the child, sends its result back and ends the child
// with status 0. A body that ends the child itself (::_exit) or crashes gives no output.
template <typename F>
ChildOutcome runInChild(F&& body)
{
    ChildOutcome outcome;
    int ends[2];
    if (::pipe(ends) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const std::string output = body();
        [[maybe_unused]] const auto written = ::write(ends[1], output.data(), output.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.exitStatus = WEXITSTATUS(status);
    return outcome;
}

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSpaceCapped = false;  // the sanitizer's shadow memory needs terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool addressSpaceCapped = false;
#else
inline constexpr bool addressSpaceCapped = true;
#endif
#else
inline constexpr bool addressSpaceCapped = true;
#endif

// The bytes of address space the process maps now.
inline std::size_t mappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// runInChild, with the child's address space capped (where addressSpaceCapped) at what it maps already plus
// headroom, so that an allocation sized by its input rather than by what it needs fails there.
template <typename F>
ChildOutcome runInCappedChild(std::size_t headroom, F&& body)
{
    return runInChild([&] {
        if (addressSpaceCapped) {
            const rlim_t cap = mappedBytes() + headroom;
            const rlimit limit{cap, cap};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        return body();
    });
}

} // namespace quillbox::testsupport
