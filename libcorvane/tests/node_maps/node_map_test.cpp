/*
 * Checks both node maps on one thread, mostly against a plain map keyed by a node's format and
 * states. The hash table map packs a node itself, keeps the copy in a store and returns its
 * address, which then serves as the key for direct access. The sharded map is instead given nodes
 * that the caller has already packed. In both, the first value inserted for a node stays until it
 * is overwritten explicitly.
 */
#include <cstdint>
#include <random>
#include <unordered_map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lts/packed_node_store.h"
#include "node_map_fixtures.h"
#include "runtime/system_resources.h"
#include "storage/hash_table_node_map.h"
#include "storage/sharded_hash_table_node_map.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;

TEST(HashTableNodeMap, EqualNodesShareOneEntryAndKeepTheFirstValue)
{
    ShapedMachine machine(three_sizes());
    ASSERT_THAT(machine.node_packer().used_array_sizes(), ElementsAre(8u, 16u, 24u));
    HashTableNodeMap<unsigned int> map(machine);

    HighLevelNode node = node_of(1, {7, 9});
    HighLevelNode copy = node_of(1, {7, 9});
    auto first = map.lookup_or_insert(node, 10);
    auto second = map.lookup_or_insert(copy, 20);
    EXPECT_TRUE(first.inserted);
    EXPECT_FALSE(second.inserted);
    EXPECT_EQ(first.value, second.value);
    // Equal nodes lead to one packed copy, so its address can stand for the node.
    EXPECT_EQ(first.packed, second.packed);
    EXPECT_EQ(*second.value, 10u);
    EXPECT_EQ(map[second.packed], 10u);

    // Writing through the packed address changes the stored entry, and the later lookup sees 11
    // rather than its own 30.
    map[first.packed] = 11;
    EXPECT_EQ(*map.lookup_or_insert(node, 30).value, 11u);
}

TEST(HashTableNodeMap, NodesOfDifferentSizesAreDifferentKeys)
{
    ShapedMachine machine(three_sizes());
    HashTableNodeMap<unsigned int> map(machine);
    // Shapes 0 and 1 pack 8 and 16 bytes; the first word of both is the shape number and a 0.
    auto narrow = map.lookup_or_insert(node_of(0, {0}), 1);
    auto wide = map.lookup_or_insert(node_of(1, {0, 0}), 2);
    auto widest = map.lookup_or_insert(node_of(2, {0, 0, 0, 0, 0}), 3);
    EXPECT_TRUE(narrow.inserted);
    EXPECT_TRUE(wide.inserted);
    EXPECT_TRUE(widest.inserted);
    EXPECT_EQ(map[narrow.packed], 1u);
    EXPECT_EQ(map[wide.packed], 2u);
    EXPECT_EQ(map[widest.packed], 3u);
}

TEST(HashTableNodeMap, PackedCopiesFillTwoMebibyteBlocksOfTheStore)
{
    ShapedMachine machine(three_sizes());
    PackedNodeStore store;
    HashTableNodeMap<unsigned int> map(machine, store);
    // The store takes no block until the first node is inserted.
    EXPECT_EQ(store.block_count(), 0u);

    auto first = map.lookup_or_insert(node_of(1, {0, 0}), 0);
    EXPECT_EQ(store.block_count(), 1u);
    // A node that is found takes no room: the next new one follows the first.
    map.lookup_or_insert(node_of(1, {0, 0}), 0);
    auto second = map.lookup_or_insert(node_of(1, {0, 1}), 0);
    EXPECT_EQ(static_cast<unsigned char const*>(second.packed), static_cast<unsigned char const*>(first.packed) + 16);

    // Fill the block up to its last 8 bytes: an 8-byte node would still fit, a 16-byte one does not.
    map.lookup_or_insert(node_of(0, {1}), 0);
    // So far 16 + 16 + 8 = 40 bytes are in use. The remainder is not a multiple of 16, so the
    // division leaves 8 bytes at the end of the block.
    unsigned int const room_left = PackedNodeStore::block_size - 40;
    // Starting at 2 with the second state 0 keeps these nodes apart from {0, 0}, {0, 1} and the
    // {0, 2} used below, so each one takes new room.
    for (unsigned int i = 2; i < 2 + room_left / 16; ++i)
        ASSERT_TRUE(map.lookup_or_insert(node_of(1, {i, 0}), i).inserted);
    EXPECT_EQ(store.block_count(), 1u);
    auto third = map.lookup_or_insert(node_of(1, {0, 2}), 0);
    EXPECT_EQ(store.block_count(), 2u);
    // The rest of the old block is never used.
    auto narrow = map.lookup_or_insert(node_of(0, {3}), 0);
    EXPECT_EQ(store.block_count(), 2u);
    // The 8-byte node follows the third one in the new block, though it would have fitted in the
    // gap left in the old one.
    EXPECT_EQ(static_cast<unsigned char const*>(narrow.packed), static_cast<unsigned char const*>(third.packed) + 16);
}

TEST(HashTableNodeMap, AgreesWithAPlainMapOnRandomNodes)
{
    ShapedMachine machine(three_sizes());
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        // Every round starts with an empty map, while the random generator runs on and so supplies
        // different nodes.
        HashTableNodeMap<unsigned int> map(machine);
        ReferenceMap reference;
        std::unordered_map<std::string, void const*> packed;
        for (unsigned int i = 0; i < 2000; ++i) {
            HighLevelNode node = repeating_node(machine, random);
            auto result = map.lookup_or_insert(node, i);
            // Like the map under test, emplace leaves an existing entry alone, so the reference
            // holds the first value too.
            auto [expected, absent] = reference.emplace(contents(node), i);
            ASSERT_EQ(result.inserted, absent) << contents(node);
            ASSERT_EQ(*result.value, expected->second) << contents(node);
            auto [address, fresh] = packed.emplace(contents(node), result.packed);
            // The address of a packed copy must not change as the map takes in more nodes.
            ASSERT_EQ(result.packed, address->second) << contents(node);
            HighLevelNode unpacked(5);
            machine.node_packer().unpack_node(result.packed, unpacked);
            ASSERT_EQ(contents(unpacked), contents(node));
        }
        // Reads all entries again once the map is full, in case a later insertion has damaged an
        // earlier one.
        for (auto const& [key, value] : reference)
            EXPECT_EQ(map[packed[key]], value) << key;
    }
}

TEST(ShardedHashTableNodeMap, SixteenShardsPerHardwareThread)
{
    // 16 * 8 = 128 shards, and 16 for a single thread. A count of 0, which the standard library
    // reports when the number is unknown, gives 64, as four threads would.
    EXPECT_EQ(ShardedHashTableNodeMap<bool>::shard_count_for(8), 128u);
    EXPECT_EQ(ShardedHashTableNodeMap<bool>::shard_count_for(1), 16u);
    EXPECT_EQ(ShardedHashTableNodeMap<bool>::shard_count_for(0), 64u);
    ShapedMachine machine(three_sizes());
    ShardedHashTableNodeMap<bool> map(machine);
    EXPECT_EQ(map.shard_count(), ShardedHashTableNodeMap<bool>::shard_count_for(hardware_thread_count()));
}

TEST(ShardedHashTableNodeMap, AgreesWithAPlainMapOnRandomNodes)
{
    ShapedMachine machine(three_sizes());
    // Owns the packed bytes that the map is asked about. It is declared before the map and so
    // outlives it.
    PackedNodeStore store;
    PackedNodeStore::Block* block = nullptr;
    ShardedHashTableNodeMap<unsigned int> map(machine);
    ReferenceMap reference;
    std::mt19937 random(11);
    for (unsigned int i = 0; i < 20000; ++i) {
        HighLevelNode node = repeating_node(machine, random);
        // Every node is packed into new memory, even a repeated one, so a lookup can succeed only
        // by comparing contents and not addresses.
        void* packed = store.allocate(block, machine.node_packer().bytes_required_for_node(node));
        machine.node_packer().pack_node(node, packed);
        auto known = reference.find(contents(node));
        // Looked up before any insertion, and for odd i without one, so that absent nodes are
        // tested as well.
        std::optional<unsigned int> found = map.lookup(packed);
        ASSERT_EQ(found.has_value(), known != reference.end()) << contents(node);
        if (found) {
            ASSERT_EQ(*found, known->second) << contents(node);
        }
        // Insert every other node; a present node keeps its first value.
        if (i % 2 == 0) {
            ASSERT_EQ(map.insert(packed, i), known == reference.end()) << contents(node);
            reference.emplace(contents(node), i);
            // On a repeated node this is the value of an earlier round, not i.
            ASSERT_EQ(map.lookup(packed), reference[contents(node)]) << contents(node);
        }
    }
}

} // namespace
} // namespace Corvane
