#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace quillbox {

// Flushes shared by the threads of one run, each of one key (a directory, a file system): a caller that needs
// what it wrote before the call on the disk waits for a flush of its key that started after it asked, so that
// the callers that ask while one flush runs share the next one.
template <typename Key>
class SharedFlushes {
public:
    // Runs flush() for key, or waits for another thread's run of it that started after this call; the result of
    // the flush waited for (flush returns an int: the system's error, 0 for none).
    template <typename Flush>
    int after(const Key& key, Flush&& flush)
    {
        return after(key, ticket(key), std::forward<Flush>(flush));
    }

    // What a flush of key that starts from now on serves: after(key, ticket, flush) later waits for such a flush,
    // or runs one, and no earlier one.
    std::uint64_t ticket(const Key& key)
    {
        const std::lock_guard lock(mutex_);
        return states_[key].started + 1;
    }

    // As after(key, flush), for a flush that started once ticket was taken (and none has ended since: flush() is
    // called then).
    template <typename Flush>
    int after(const Key& key, std::uint64_t wanted, Flush&& flush)
    {
        std::unique_lock lock(mutex_);
        State& state = states_[key];
        while (state.ended < wanted) {
            if (state.running) {
                ended_.wait(lock);
                continue;
            }
            state.running = true;
            const std::uint64_t mine = ++state.started;
            lock.unlock();
            int result = 0;
            try {
                result = flush();
            } catch (...) {
                lock.lock();
                end(state, mine, -1);
                throw;
            }
            lock.lock();
            end(state, mine, result);
        }
        return state.lastResult;
    }

private:
    struct State {
        std::uint64_t started = 0;
        std::uint64_t ended = 0;
        int lastResult = 0;
        bool running = false;
    };
    void end(State& state, std::uint64_t flush, int result)
    {
        state.running = false;
        state.ended = flush;
        state.lastResult = result;
        ended_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable ended_;
    std::map<Key, State> states_;  // its nodes stay where they are as keys are added
};

} // namespace quillbox
