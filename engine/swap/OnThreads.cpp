/*
 * Keeps threads waiting and hands them work round by round, while the calling thread works too.
 * run sets the round's fields under mutex_ and raises round_, which wakes serve; a thread joins if
 * its index is below taking_ and the round is still open. The last one to finish wakes run, and
 * the destructor ends and joins them all.
 */
#include "swap/OnThreads.h"

#include <algorithm>
#include <new>

namespace quillbox {

void (*shareSetUpHook)() = nullptr;

Workers::Workers(unsigned count)
{
    threads_.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
        try {
            threads_.emplace_back([this, k] { serve(k); });
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

Workers::~Workers()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    given_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void Workers::run(unsigned jobs, const std::function<void()>& work)
{
    // The calling thread is one of the jobs: 4 jobs take 3 threads, 0 or 1 take none.
    const unsigned taking = std::min(jobs > 0 ? jobs - 1 : 0, threads());
    {
        const std::lock_guard lock(mutex_);
        work_ = &work;
        taking_ = taking;
        running_ = 0;
        open_ = taking > 0;
        failure_ = nullptr;
        ++round_;
    }
    if (taking > 0)
        given_.notify_all();
    std::exception_ptr own;
    try {
        work();
    } catch (...) {
        own = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    // A thread that has not taken its part by now finds none left: it is not waited for.
    open_ = false;
    finished_.wait(lock, [&] { return running_ == 0; });
    work_ = nullptr;
    if (!own)
        own = failure_;
    lock.unlock();
    if (own)
        std::rethrow_exception(own);
}

void Workers::serve(unsigned index) noexcept
{
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Comparing with seen keeps a thread from taking the same round twice.
        given_.wait(lock, [&] { return ending_ || round_ != seen; });
        if (ending_)
            return;
        seen = round_;
        if (index >= taking_ || !open_)
            continue;
        ++running_;
        // The reference stays valid without the lock, since run waits for running_ to reach 0
        // before it returns.
        const std::function<void()>& work = *work_;
        lock.unlock();
        std::exception_ptr raised;
        try {
            work();
        } catch (...) {
            raised = std::current_exception();
        }
        lock.lock();
        if (raised && !failure_)
            failure_ = raised;
        if (--running_ == 0)
            finished_.notify_all();
    }
}

} // namespace quillbox
