#pragma once

#include <system_error>
#include <thread>
#include <vector>

namespace quillbox {

// Runs work on jobs threads at once, the calling one among them, and waits until every one has ended; work
// takes its share itself. Threads that cannot be started leave their share to the others.
template <typename Work>
void onThreads(unsigned jobs, Work&& work)
{
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < jobs; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (auto& thread : threads)
        thread.join();
}

} // namespace quillbox
