/*
 * Eight threads merge one prepared Statistics into a shared total while also adding to it
 * directly, and the sums read after the joins must be exact.
 */
#include "cluster_mpi/statistics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Corvane::Cluster::MPI {
namespace {

TEST(ClusterStatisticsConcurrency, CombiningFromEightThreadsLosesNothing)
{
    Statistics total;
    Statistics one;
    one.add(Statistics::global_barrier_wait, std::chrono::nanoseconds(1));
    one.add(Statistics::incoming_buffer_busy, std::chrono::nanoseconds(3));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                total.combine(one);
                // This counter is absent from `one`, so direct adds race with merges on the same
                // object.
                total.add(Statistics::outgoing_lock_delays, std::chrono::nanoseconds(2));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // 8 threads x 10000 rounds x 1 ns = 80000; a single lost update would lower it.
    EXPECT_EQ(total.nanoseconds(Statistics::global_barrier_wait), 80000);
    EXPECT_EQ(total.nanoseconds(Statistics::outgoing_lock_delays), 160000);
    // Nothing adds to this counter, so merging must leave it at zero.
    EXPECT_EQ(total.nanoseconds(Statistics::outstanding_writes_delay), 0);
    EXPECT_EQ(total.nanoseconds(Statistics::incoming_buffer_busy), 240000);
}

} // namespace
} // namespace Corvane::Cluster::MPI
