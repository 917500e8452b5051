/*
 * Picks the system calls through one atomic pointer, read afresh on each request.
 */
#include "files/SystemCalls.h"

#include <atomic>

namespace quillbox::files {

namespace {

std::atomic<SystemCalls*> standIn{nullptr};

} // namespace

SystemCalls& systemCalls()
{
    SystemCalls* calls = standIn.load(std::memory_order_acquire);
    return calls ? *calls : platformSystemCalls();
}

void setSystemCallsForTesting(SystemCalls* calls)
{
    // Pairs with the acquire load: a thread that sees the pointer also sees the object set up
    // before.
    standIn.store(calls, std::memory_order_release);
}

} // namespace quillbox::files
