/*
 * Checks how state tags are packed into 64 bits and how a path is rebuilt by following parents
 * from a tag. An accessor creates tags for one worker from a parent tag, or from 0 for a state
 * without a parent, and the history then answers questions about tags from different workers. The
 * tests own the stores and pass them as raw pointers, so a store is declared before the accessors
 * using it and outlives them.
 */
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "refinement/history.h"
#include "runtime/cancellation.h"
#include "storage/memory_map_backing_store.h"

namespace Corvane {
namespace {

// Offset part of the first tag in a block: 1048568 is 1048576 - 8, one eight-byte slot below 2^20.
// It sits above the low 32 bits, which carry the block number.
constexpr std::uint64_t last_offset = std::uint64_t{1048568} << 32;

std::unique_ptr<DirectBackingStore> history_store()
{
    return std::make_unique<MemoryMapBackingStore>(History::backing_store_page_size(), 268435456);
}

TEST(History, TagsNameSlotsFromTheTopOfEachBlock)
{
    History history(3, 2);
    auto store = history_store();
    auto accessor = history.create_accessor(1, store.get());
    std::uint64_t const index_bits = std::uint64_t{1} << 62; // two slots: one worker bit
    std::uint64_t const first = accessor->create_tag(0);
    EXPECT_EQ(first, index_bits | 1 | last_offset);
    EXPECT_EQ(accessor->create_tag(first), index_bits | 1 | (std::uint64_t{1048560} << 32));
    // Two slots are already taken, so counting from 2 fills the block exactly, and the next tag
    // has to open block 2 at the top offset again.
    for (std::uint32_t i = 2; i < History::slots_per_block; ++i)
        accessor->create_tag(first);
    std::uint64_t const second_block = accessor->create_tag(first);
    EXPECT_EQ(second_block, index_bits | 2 | last_offset);
    EXPECT_EQ(history.worker_of_tag(second_block), 1u);
    EXPECT_EQ(history.parent_of_tag(second_block), first);
    EXPECT_EQ(history.storage_statistics().allocated_blocks(), 2u);
}

TEST(History, PathsFollowParentsAcrossWorkersAndEvictedBlocks)
{
    // Three workers write states in turn, each reached from a random earlier
    // state, until every worker has filled three blocks: full blocks leave the
    // two-entry caches compressed, and paths jump between blocks and workers.
    History history(4, 3);
    std::vector<std::unique_ptr<DirectBackingStore>> stores;
    std::vector<std::unique_ptr<History::Accessor>> accessors;
    for (unsigned int i = 0; i < 3; ++i) {
        stores.push_back(history_store());
        accessors.push_back(history.create_accessor(i, stores.back().get()));
    }
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> tags{accessors[0]->create_tag(0)};
    std::vector<std::size_t> parent{0};
    // Workers 0 and 1 get three full blocks plus two tags, worker 2 three full blocks plus one, so
    // each has started a fourth block.
    for (std::size_t n = 1; n < 9 * std::size_t{History::slots_per_block} + 5; ++n) {
        // The modulus picks an index below n, so parents come earlier and each chain ends at entry
        // 0.
        parent.push_back(random() % n);
        tags.push_back(accessors[n % 3]->create_tag(tags[parent.back()]));
    }
    EXPECT_EQ(history.path_of_tag(0, nullptr), std::vector<std::uint64_t>{});
    EXPECT_EQ(history.path_of_tag(tags[0], nullptr), std::vector<std::uint64_t>{tags[0]});
    for (int sample = 0; sample < 100; ++sample) {
        std::size_t n = random() % tags.size();
        std::vector<std::uint64_t> expected{tags[n]};
        for (; n != 0; n = parent[n])
            expected.push_back(tags[parent[n]]);
        // The loop collects tags from the state back to the root, while the history returns them
        // root first.
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(history.path_of_tag(expected.back(), nullptr), expected);
    }
    EXPECT_GT(history.storage_statistics().compressed_store_statistics().stored_bytes(), 0u);

    Canceller cancelled;
    cancelled.cancel();
    EXPECT_TRUE(history.path_of_tag(tags.back(), &cancelled).empty());
}

TEST(History, ElevenWorkerBitsAreTheLimit)
{
    History history(2048, 2047);
    auto store = history_store();
    auto accessor = history.create_accessor(2046, store.get());
    std::uint64_t const tag = accessor->create_tag(0);
    EXPECT_EQ(history.worker_of_tag(tag), 2046u);
    // Worker 2046 needs eleven bits, which fill bits 53 to 63 exactly.
    EXPECT_EQ(tag >> 53, 2046u);
    EXPECT_EQ(history.path_of_tag(tag, nullptr), std::vector<std::uint64_t>{tag});
}

TEST(HistoryDeathTest, TooManyCoresAndTooManyAccessorsStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(History(2049, 2048), "Too many cores\\.");
    // The worker indices stay at 0 and 1, so it is the number of accessors that ends the program.
    EXPECT_DEATH(
        {
            History history(3, 2);
            auto store = history_store();
            std::vector<std::unique_ptr<History::Accessor>> accessors;
            for (unsigned int i = 0; i < 4; ++i)
                accessors.push_back(history.create_accessor(i % 2, store.get()));
        },
        "Too many accessors allocated for a history object\\.");
}

} // namespace
} // namespace Corvane
