#include "runtime/barrier_with_timeout.h"

#include <array>
#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Corvane::BarrierWithTimeout;

TEST(BarrierWithTimeout, ReleasesExactlyOneThreadPerCycleWithTrue)
{
    constexpr int cycles = 1000;
    BarrierWithTimeout barrier(3);
    std::vector<std::atomic<int>> winners(cycles);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int cycle = 0; cycle < cycles; ++cycle) {
                // One party uses the timed wait; both forms share the cycle.
                bool const last = t == 0 ? barrier.wait(std::chrono::milliseconds(20), [] {}) : barrier.wait();
                if (last)
                    ++winners[cycle];
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int cycle = 0; cycle < cycles; ++cycle)
        ASSERT_EQ(winners[cycle], 1) << "cycle " << cycle;
}

TEST(BarrierWithTimeout, SinglePartyPassesAtOnce)
{
    BarrierWithTimeout barrier(1);
    EXPECT_TRUE(barrier.wait());
    EXPECT_TRUE(barrier.wait(std::chrono::milliseconds(1), [] { FAIL() << "timed out"; }));
}

TEST(BarrierWithTimeout, CallsTheFunctionOncePerElapsedTimeout)
{
    BarrierWithTimeout barrier(2);
    std::latch may_arrive(1), arrived(1);
    std::atomic<bool> other_was_last{false};
    std::thread other([&] {
        may_arrive.wait();
        other_was_last = barrier.wait();
        arrived.count_down();
    });
    int calls = 0;
    // The other party arrives during the second timeout call, so the wait ends
    // right after it, without a third.
    bool const last = barrier.wait(std::chrono::milliseconds(1), [&] {
        if (++calls == 2) {
            may_arrive.count_down();
            arrived.wait();
        }
    });
    other.join();
    EXPECT_FALSE(last);
    EXPECT_TRUE(other_was_last);
    EXPECT_EQ(calls, 2);
}

} // namespace

namespace {

TEST(BarrierWithTimeout, AThrowingTimeoutFunctionWithdrawsTheArrival)
{
    BarrierWithTimeout barrier(2);
    // Alone at the barrier, the thread times out and its function throws.
    EXPECT_THROW(barrier.wait(std::chrono::milliseconds(1), [] { throw std::runtime_error("give up"); }),
                 std::runtime_error);
    // Had the arrival stayed, the next wait would complete the cycle alone.
    std::array<bool, 2> results{};
    std::thread other([&] { results[1] = barrier.wait(); });
    results[0] = barrier.wait();
    other.join();
    EXPECT_NE(results[0], results[1]);
}

} // namespace

namespace {

// The early arrivals outwait their spin and sleep, cycle after cycle, until the
// last one comes: it must wake them (a version that leaves the sleepers
// unwoken hangs here).
TEST(BarrierWithTimeout, TheLastArrivalWakesTheThreadsAsleep)
{
    constexpr int cycles = 20;
    constexpr int parties = 3;
    BarrierWithTimeout barrier(parties);
    std::vector<std::atomic<int>> winners(cycles);
    std::vector<std::thread> threads;
    for (int t = 0; t < parties; ++t)
        threads.emplace_back([&, t] {
            for (int cycle = 0; cycle < cycles; ++cycle) {
                // The last party comes well after the others have gone to sleep.
                if (t == parties - 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (barrier.wait())
                    ++winners[cycle];
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int cycle = 0; cycle < cycles; ++cycle)
        ASSERT_EQ(winners[cycle], 1) << "cycle " << cycle;
}

} // namespace
