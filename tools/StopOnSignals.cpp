/*
 * Turns SIGINT and SIGTERM into a flag that a run can poll. The constructor clears the flag and
 * installs the handler, and the destructor takes the handler out again. The flag and the saved
 * handlers belong to the whole process, so only one object should exist at a time.
 */
#include "StopOnSignals.h"

#include <csignal>

namespace quillbox::cli {

namespace {

std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void askToStop(int signal)
{
    // exchange returns the old value: the first signal finds false and just sets the flag, while
    // the second finds true and raises itself again with the default action.
    if (stopAsked.exchange(true)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

#ifndef _WIN32
struct sigaction previousInterrupt;
struct sigaction previousTerminate;

void install(int signal, struct sigaction& previous)
{
    struct sigaction action {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    // Calls under way are resumed: a read or write of a file is never cut short by the signal.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &previous);
}
#endif

} // namespace

StopOnSignals::StopOnSignals()
{
    stopAsked = false;
#ifndef _WIN32
    install(SIGINT, previousInterrupt);
    install(SIGTERM, previousTerminate);
#else
    std::signal(SIGINT, askToStop);
    std::signal(SIGTERM, askToStop);
#endif
}

StopOnSignals::~StopOnSignals()
{
#ifndef _WIN32
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
#else
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#endif
}

const std::atomic<bool>* StopOnSignals::flag() const
{
    return &stopAsked;
}

bool StopOnSignals::requested() const
{
    return stopAsked.load();
}

} // namespace quillbox::cli
