#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quillbox {

// Threads started once and given work again and again: a run's check and its swap share one set, and a run that
// starts them before it lists its files finds them waiting when the check begins. A thread just started may
// wait milliseconds for a processor while the one that started it keeps busy; one woken from a wait is given an
// idle processor at once. One run of work at a time.
class Workers {
public:
    // Starts up to count threads beside the caller's; those the system will not start are left out.
    explicit Workers(unsigned count);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // The threads started, beside the caller's.
    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

    // Runs work on up to jobs threads at once, the calling one among them, and waits until every one has ended;
    // work takes its share itself, so a thread that comes to it only once the calling thread's work has ended
    // (one not yet given a processor since it was started) is left out. What work raises is raised here, once
    // every thread has ended (the calling thread's first, else the first raised).
    void run(unsigned jobs, const std::function<void()>& work);

private:
    void serve(unsigned index) noexcept;

    std::mutex mutex_;
    std::condition_variable given_;
    std::condition_variable finished_;
    const std::function<void()>* work_ = nullptr;
    unsigned taking_ = 0;   // how many of the threads take part in this round (the first ones)
    unsigned running_ = 0;  // of those, how many are at work
    bool open_ = false;     // whether a thread may still take part: until the calling thread's work ends
    std::uint64_t round_ = 0;
    bool ending_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

// Runs work on jobs threads at once, the calling one among them, and waits until every one has ended; work
// takes its share itself. On workers where given (see Workers::run: a worker late to it is left out), else on
// threads started for it: threads that cannot be started leave their share to the others.
template <typename Work>
void onThreads(unsigned jobs, Work&& work, Workers* workers = nullptr)
{
    if (workers) {
        workers->run(jobs, std::function<void()>(work));
        return;
    }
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

// Set by tests only: called at the start of each thread's own set-up for its share (see setUpShare); what it
// raises is that set-up's failure.
extern void (*shareSetUpHook)();

// A thread's own set-up for its share of work spread over threads (what it needs before it takes any of it). On a
// thread beside caller's a failure makes that thread leave its share to the others, as one the system would not
// start does: false. On caller's thread the failure is raised.
template <typename SetUp>
bool setUpShare(std::thread::id caller, SetUp&& setUp)
{
    try {
        if (shareSetUpHook)
            shareSetUpHook();
        setUp();
        return true;
    } catch (...) {
        if (std::this_thread::get_id() == caller)
            throw;
        return false;
    }
}

// Calls each(k) once for every k below count, spread over the threads of workers and the calling one where
// workers are given, else on the calling thread in order. As in order, what the lowest k that raises raises is
// raised, and once a k has raised no k past it is started.
template <typename Each>
void forEachOnThreads(Workers* workers, std::size_t count, Each&& each)
{
    if (!workers || workers->threads() == 0 || count < 2) {
        for (std::size_t k = 0; k < count; ++k)
            each(k);
        return;
    }
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstFailed{count};
    workers->run(workers->threads() + 1, [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < count && k < firstFailed.load();) {
            try {
                each(k);
            } catch (...) {
                failures[k] = std::current_exception();
                for (std::size_t seen = firstFailed.load(); k < seen && !firstFailed.compare_exchange_weak(seen, k);) {
                }
            }
        }
    });
    if (firstFailed < count)
        std::rethrow_exception(failures[firstFailed]);
}

} // namespace quillbox
