// The threads a run checks and swaps its pairs on (Workers): started once, given work again and again, each
// round on as many threads as asked, what a thread raises raised by the caller once all have ended.

#include "swap/OnThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace quillbox;

namespace {

// The threads that ran one round of jobs, each held until as many as come (jobs, or the threads there are) have
// arrived: no thread can take two shares, and none comes too late to take part.
std::set<std::thread::id> threadsOfRound(Workers& workers, unsigned jobs, unsigned come = 0)
{
    if (come == 0)
        come = jobs;
    std::mutex mutex;
    std::set<std::thread::id> seen;
    std::atomic<unsigned> arrived{0};
    workers.run(jobs, [&] {
        {
            const std::lock_guard lock(mutex);
            seen.insert(std::this_thread::get_id());
        }
        ++arrived;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() < come && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    });
    return seen;
}

} // namespace

TEST(Workers, EachRoundRunsOnTheThreadsAskedForTheCallerAmongThemAndTheSameThreadsServeEveryRound)
{
    Workers workers(3);
    ASSERT_EQ(workers.threads(), 3u);
    const auto first = threadsOfRound(workers, 4);
    EXPECT_EQ(first.size(), 4u);
    EXPECT_TRUE(first.count(std::this_thread::get_id()));
    EXPECT_EQ(threadsOfRound(workers, 4), first);
    const auto two = threadsOfRound(workers, 2);
    EXPECT_EQ(two.size(), 2u);
    EXPECT_TRUE(two.count(std::this_thread::get_id()));
    for (const auto& id : two)
        EXPECT_TRUE(first.count(id));
    EXPECT_EQ(threadsOfRound(workers, 1), std::set{std::this_thread::get_id()});
}

TEST(Workers, MoreJobsThanThreadsRunOnTheThreadsThereAre)
{
    Workers workers(1);
    EXPECT_EQ(threadsOfRound(workers, 8, 2).size(), 2u);
    Workers none(0);
    EXPECT_EQ(threadsOfRound(none, 4, 1), std::set{std::this_thread::get_id()});
}

TEST(Workers, WhatAThreadRaisesIsRaisedOnceEveryThreadHasEndedAndTheNextRoundRuns)
{
    Workers workers(3);
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> raised{false};
    std::atomic<int> arrived{0};
    std::atomic<int> finished{0};
    // Every thread takes part: the calling one ends only once all have come.
    const auto allCome = [&] {
        ++arrived;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() < 4 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    };
    EXPECT_THROW(workers.run(4,
                             [&] {
                                 allCome();
                                 if (std::this_thread::get_id() != caller && !raised.exchange(true))
                                     throw std::runtime_error("worker");
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 ++finished;
                             }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 3);  // the caller and the two other workers
    finished = 0;
    arrived = 0;
    try {
        workers.run(4, [&] {
            allCome();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
            if (std::this_thread::get_id() == caller)
                throw std::logic_error("caller");
        });
        FAIL() << "nothing raised";
    } catch (const std::logic_error&) {
    }
    EXPECT_EQ(finished.load(), 4);
    EXPECT_EQ(threadsOfRound(workers, 4).size(), 4u);
}

// Spread over the threads, what the lowest index raises is raised, as one index after another would, whichever
// raised first in time: here index 3 raises only once index 7 has.
TEST(Workers, OfTwoIndexesThatRaiseTheLowerOneIsRaisedWhicheverRaisedFirst)
{
    Workers workers(4);
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> sevenRaised{false};
        int raised = -1;
        try {
            forEachOnThreads(&workers, 10, [&](std::size_t k) {
                if (k == 7) {
                    sevenRaised = true;
                    throw 7;
                }
                if (k == 3) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!sevenRaised && std::chrono::steady_clock::now() < until)
                        std::this_thread::yield();
                    throw 3;
                }
            });
        } catch (int k) {
            raised = k;
        }
        EXPECT_EQ(raised, 3) << "round " << round;
    }
}
