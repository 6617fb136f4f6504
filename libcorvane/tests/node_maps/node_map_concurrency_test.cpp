/*
 * Stresses the node maps with eight threads. In the first test all threads insert equal nodes into
 * one sharded map, and the results are checked afterwards for a single winner per node. In the
 * second each thread has a map of its own and only the store behind the maps is shared, so what is
 * tested is the handing out of memory.
 */
#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../support/run_together.h"
#include "lts/packed_node_store.h"
#include "node_map_fixtures.h"
#include "storage/hash_table_node_map.h"
#include "storage/sharded_hash_table_node_map.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;

constexpr int threads = 8;

// The same random nodes for every thread, in a different order for each.
std::vector<HighLevelNode> shuffled_nodes(ShapedMachine const& machine, unsigned int seed)
{
    // A fixed seed makes the nodes the same for all threads; only the shuffle below depends on the
    // seed passed in.
    std::mt19937 random(1);
    std::vector<HighLevelNode> nodes;
    for (int i = 0; i < 5000; ++i)
        nodes.push_back(repeating_node(machine, random));
    std::mt19937 order(seed);
    std::shuffle(nodes.begin(), nodes.end(), order);
    return nodes;
}

TEST(ShardedHashTableNodeMapConcurrency, EachNodeIsInsertedOnceAndKeepsItsFirstValue)
{
    ShapedMachine machine(three_sizes());
    ShardedHashTableNodeMap<int> map(machine);
    PackedNodeStore store;
    std::vector<std::vector<void const*>> keys(threads);
    // A vector<bool> packs several flags into one word, so each thread needs an inner vector of
    // its own to avoid writing to a word another thread uses.
    std::vector<std::vector<bool>> inserted(threads);
    run_together(threads, [&](int t) {
        // Each thread fills a block of its own, starting with none; the store itself is shared.
        PackedNodeStore::Block* block = nullptr;
        for (HighLevelNode const& node : shuffled_nodes(machine, t)) {
            void* packed = store.allocate(block, machine.node_packer().bytes_required_for_node(node));
            machine.node_packer().pack_node(node, packed);
            keys[t].push_back(packed);
            inserted[t].push_back(map.insert(packed, t));
            // Must hold whether this thread inserted the node or found it already there.
            EXPECT_TRUE(map.lookup(packed).has_value());
        }
    });

    // Every distinct node was inserted by exactly one thread, whose value it keeps.
    ReferenceMap winners;
    for (int t = 0; t < threads; ++t)
        for (std::size_t i = 0; i < keys[t].size(); ++i) {
            HighLevelNode node(5);
            machine.node_packer().unpack_node(keys[t][i], node);
            if (inserted[t][i]) {
                // A failing emplace would mean that two insertions of equal nodes both reported
                // success.
                EXPECT_TRUE(winners.emplace(contents(node), t).second) << contents(node);
            }
        }
    for (int t = 0; t < threads; ++t)
        for (void const* key : keys[t]) {
            HighLevelNode node(5);
            machine.node_packer().unpack_node(key, node);
            ASSERT_EQ(winners.count(contents(node)), 1u) << contents(node);
            // Looks up by the key of every thread, including those whose insertion lost, and
            // expects the winner's number each time.
            EXPECT_EQ(map.lookup(key), static_cast<int>(winners[contents(node)])) << contents(node);
        }
}

TEST(HashTableNodeMapConcurrency, MapsOfSeveralThreadsShareOneStore)
{
    // Nodes of 256 bytes, enough for two blocks per thread.
    ShapedMachine machine({std::vector<unsigned int>(64, 0xFFFFFFFFu)});
    ASSERT_EQ(machine.node_packer().used_array_sizes(), std::vector<unsigned int>{256});
    PackedNodeStore store;
    // One block's worth of 256-byte nodes and 100 more, which forces each thread into a second
    // block.
    unsigned int const count = PackedNodeStore::block_size / 256 + 100;
    std::vector<int> mismatches(threads, 0);
    run_together(threads, [&](int t) {
        HashTableNodeMap<unsigned int> map(machine, store);
        std::vector<unsigned int> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::mt19937 random(t);
        std::shuffle(order.begin(), order.end(), random);
        HighLevelNode node(64);
        node.set_format(0, 64);
        for (unsigned int i : order) {
            // Only component i % 64 is set, to i itself, so all nodes differ: 1 and 65 share
            // component 1 but hold different values.
            node.set_state(i % 64, i);
            mismatches[t] += map.lookup_or_insert(node, i).inserted ? 0 : 1;
            // Back to zero, or the next node would carry this value along.
            node.set_state(i % 64, 0);
        }
        for (unsigned int i : order) {
            node.set_state(i % 64, i);
            // The value 0 is passed only in case the node is missing; a node that is present must
            // still give its first value, i.
            mismatches[t] += *map.lookup_or_insert(node, 0).value == i ? 0 : 1;
            node.set_state(i % 64, 0);
        }
    });
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // Two blocks for each thread, so no block was shared between maps.
    EXPECT_EQ(store.block_count(), 2u * threads);
}

} // namespace
} // namespace Corvane
