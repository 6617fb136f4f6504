#include "cluster_mpi/cluster_history.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "storage/memory_map_backing_store.h"

namespace Corvane::Cluster::MPI {
namespace {

constexpr std::uint64_t offset_of(std::uint64_t local_tag)
{
    return local_tag >> 32;
}

std::unique_ptr<MemoryMapBackingStore> history_store()
{
    return std::make_unique<MemoryMapBackingStore>(ClusterHistory::backing_store_page_size(), 268435456);
}

TEST(ClusterHistory, AtMost2047WorkersInTheCluster)
{
    EXPECT_EQ(ClusterHistory(2047, 1).worker_bits(), 11u);
    EXPECT_EQ(ClusterHistory(0, 1).worker_bits(), 1u);
    EXPECT_EXIT(ClusterHistory(2048, 1), testing::KilledBySignal(SIGABRT), "Too many nodes in the cluster.");
}

// Tags name their global worker; a block hands out its slots from the last
// one down and the next block opens after 131,072 tags. The block cache
// numbers blocks from 1, so even global worker 0's first tag is not 0, which
// ends every walk up the history.
TEST(ClusterHistory, TagsWalkEachBlockDownAndNeverAreZero)
{
    ClusterHistory history(5, 2);
    auto store = history_store();
    auto const accessor = history.create_accessor(0, 1, store.get());
    std::uint64_t const first = accessor->next_tag();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(history.worker_of_tag(first), 0u);
    EXPECT_EQ(offset_of(first), 1048568u);
    std::uint32_t const first_block = static_cast<std::uint32_t>(first);
    EXPECT_NE(first_block, 0u);

    std::uint64_t parent = 0;
    std::uint64_t tag = 0;
    for (std::uint32_t i = 0; i < ClusterHistory::slots_per_block; ++i) {
        tag = accessor->create_tag(parent);
        EXPECT_EQ(static_cast<std::uint32_t>(tag), first_block);
        EXPECT_EQ(offset_of(tag), 1048568u - 8u * i);
        parent = tag;
    }
    EXPECT_EQ(offset_of(tag), 0u);
    std::uint64_t const next = accessor->create_tag(parent);
    EXPECT_NE(static_cast<std::uint32_t>(next), first_block);
    EXPECT_EQ(offset_of(next), 1048568u);

    // The parents read back, across the two blocks.
    EXPECT_EQ(history.parent_of_local_tag(next, 1), tag);
    EXPECT_EQ(history.parent_of_local_tag(tag, 1), tag + (std::uint64_t{8} << 32));
    EXPECT_EQ(history.parent_of_local_tag(first, 1), 0u);
    EXPECT_TRUE(history.issued(next, 1));
    EXPECT_FALSE(history.issued(accessor->next_tag(), 1));
    EXPECT_FALSE(history.issued(first, 0));
    EXPECT_FALSE(history.issued(next + 1, 1)) << "a block not made yet";
}

TEST(ClusterHistory, TheWorkerBitsNameTheGlobalWorker)
{
    ClusterHistory history(6, 1); // three bits
    auto store = history_store();
    auto const accessor = history.create_accessor(5, 0, store.get());
    std::uint64_t const tag = accessor->create_tag(0);
    EXPECT_EQ(tag >> 61, 5u);
    EXPECT_EQ(history.worker_of_tag(tag), 5u);
    EXPECT_TRUE(history.issued(tag, 0));
    EXPECT_FALSE(history.issued(tag | (std::uint64_t{1} << 55), 0)) << "bits between the offset and the worker";
    EXPECT_EQ(history.storage_statistics().allocated_blocks(), 1u);
}

} // namespace
} // namespace Corvane::Cluster::MPI
