/*
 * Checks how machine states are packed into 64-bit words and recovered. Packing writes field zero
 * at the top of word zero, holding the shape number when a machine has several shapes, and the
 * tests compare both raw bits and unpacked nodes. The pair packer puts a specification and an
 * implementation node into one array under a combined shape index. The store tested last hands out
 * room from fixed-size blocks.
 */
#include <cstring>
#include <random>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../machines/machine_fixtures.h"
#include "../support/shaped_machine.h"
#include "lts/high_level_node.h"
#include "lts/node_packer.h"
#include "lts/node_pair_packer.h"
#include "lts/packed_node_store.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;

// Builds a ring: state s steps on a to s + 1 and the last state returns to 0, so chain(1000) has
// states 0 to 999.
boost::intrusive_ptr<MutableEnumeratedMachine> chain(unsigned int states)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < states; ++s)
        machine->add_transition(machine->create_node(), a, (s + 1) % states);
    machine->finalise();
    return machine;
}

TEST(NodePacker, ExplicitMachineNodesPackIntoOneFieldAtTheTop)
{
    // The largest state, 999, needs 10 bits, since 2^9 = 512 is too small and 2^10 = 1024 is
    // enough. At the top of the word that means a shift of 64 - 10 = 54, with 54 bits unused.
    auto machine = chain(1000);
    NodePacker const& packer = machine->node_packer();
    EXPECT_EQ(&packer, &machine->node_packer());
    EXPECT_THAT(packer.used_array_sizes(), ElementsAre(8u));
    EXPECT_EQ(packer.description(0).field_count(), 1u);
    EXPECT_EQ(packer.description(0).width_of_field(0), 10u);
    EXPECT_EQ(packer.description(0).shift_of_field(0), 54u);
    EXPECT_EQ(packer.maximum_wasted_space(), 54u);

    // The two fillings differ in every bit, so equal words after packing prove that the unused
    // bits are written too and cannot tell equal nodes apart.
    std::uint64_t garbage_aa[2];
    std::uint64_t garbage_55[2];
    std::memset(garbage_aa, 0xAA, sizeof garbage_aa);
    std::memset(garbage_55, 0x55, sizeof garbage_55);
    IntNode node(999);
    EXPECT_EQ(packer.pack_node(node, garbage_aa), 8u);
    EXPECT_EQ(packer.pack_node(node, garbage_55), 8u);
    EXPECT_EQ(garbage_aa[0], std::uint64_t{999} << 54);
    EXPECT_EQ(garbage_aa[0], garbage_55[0]);

    NodePacker::PackedNodeComparator equal(packer);
    NodePacker::PackedNodeHasher hash(packer);
    EXPECT_TRUE(equal(garbage_aa, garbage_55));
    EXPECT_EQ(hash(garbage_aa), hash(garbage_55));
    // Null is a legal operand on either side and equals no packed node.
    EXPECT_FALSE(equal(nullptr, garbage_aa));
    EXPECT_FALSE(equal(garbage_aa, nullptr));
    EXPECT_TRUE(equal(garbage_aa, garbage_aa));
    std::uint64_t other[1];
    packer.pack_node(IntNode(998), other);
    EXPECT_FALSE(equal(garbage_aa, other));

    IntNode unpacked;
    packer.unpack_node(garbage_aa, unpacked);
    EXPECT_EQ(unpacked.state(), 999u);
}

TEST(NodePacker, SeveralShapesCarryTheShapeNumberAtTheTopOfWordZero)
{
    // Three shapes need a 2-bit number. Shape 1 then takes 2 + 32 + 32 = 66 bits and spills into a
    // second word, while shapes 0 (2 + 3) and 2 (2 + 7 + 2 + 2) fit in one.
    ShapedMachine machine({{7}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {100, 3, 3}});
    NodePacker const& packer = machine.node_packer();
    for (unsigned int shape = 0; shape < 3; ++shape) {
        EXPECT_EQ(packer.description(shape).word_of_field(0), 0u);
        EXPECT_EQ(packer.description(shape).shift_of_field(0), 62u);
        EXPECT_EQ(packer.description(shape).width_of_field(0), 2u);
    }
    EXPECT_THAT(packer.used_array_sizes(), ElementsAre(8u, 16u));

    HighLevelNode wide(3);
    wide.set_format(1, 2);
    wide.set_state(0, 0xFFFFFFFFu);
    wide.set_state(1, 5);
    std::uint64_t array[2];
    EXPECT_EQ(packer.pack_node(wide, array), 16u);
    EXPECT_EQ(array[0] >> 62, 1u);
    EXPECT_EQ(packer.bytes_required_for_node(static_cast<void const*>(array)), 16u);
    EXPECT_EQ(packer.bytes_required_for_node(wide), 16u);

    auto unpacked = machine.node_for_unpacking();
    packer.unpack_node(array, *unpacked);
    EXPECT_EQ(*unpacked, wide);
}

TEST(NodePacker, RandomNodesSurviveARoundTrip)
{
    std::mt19937 random(7);
    ShapedMachine machine({{1}, {1000, 1, 70000}, {0xFFFFFFFFu, 5, 5, 5, 0xFFFF, 2}});
    NodePacker const& packer = machine.node_packer();
    auto explicit_machine = chain(77);
    NodePacker const& explicit_packer = explicit_machine->node_packer();
    std::uint64_t array[4];
    IntNode explicit_unpacked;
    // One target node serves every shape, so unpacking must replace its format as well as its
    // states.
    auto unpacked = machine.node_for_unpacking();
    for (int i = 0; i < 500; ++i) {
        HighLevelNode node = machine.random_node(random);
        packer.pack_node(node, array);
        packer.unpack_node(array, *unpacked);
        ASSERT_EQ(*unpacked, node);

        IntNode state(std::uniform_int_distribution<unsigned int>(0, 76)(random));
        explicit_packer.pack_node(state, array);
        explicit_packer.unpack_node(array, explicit_unpacked);
        ASSERT_EQ(explicit_unpacked, state);
    }
}

TEST(NodePairPacker, PairShapesAndRoundTrips)
{
    ShapedMachine specification({{3}, {9, 9}});
    ShapedMachine implementation({{1}, {200, 1}, {0xFFFF}});
    // Two by three shapes give 6 pairs, numbered specification format * 3 + implementation format:
    // formats 1 and 2 give 5. Indices 0 to 5 need 3 bits, hence the shift of 61.
    NodePairPacker pairs(specification, implementation);
    ASSERT_EQ(pairs.pair_shape_count(), 6u);
    EXPECT_EQ(pairs.description(0).width_of_field(0), 3u);
    EXPECT_EQ(pairs.description(5).shift_of_field(0), 61u);

    std::mt19937 random(11);
    std::uint64_t array[4];
    auto first = specification.node_for_unpacking();
    auto second = implementation.node_for_unpacking();
    for (int i = 0; i < 500; ++i) {
        HighLevelNode spec = specification.random_node(random);
        HighLevelNode impl = implementation.random_node(random);
        pairs.pack_nodes(spec, impl, array);
        EXPECT_EQ(array[0] >> 61, spec.format() * 3 + impl.format());
        pairs.unpack_nodes(array, *first, *second);
        ASSERT_EQ(*first, spec);
        ASSERT_EQ(*second, impl);
    }
}

TEST(NodePairPacker, OnePairShapeKeepsItsIndexFieldZero)
{
    auto spec = chain(3);
    auto impl = chain(1000);
    NodePairPacker pairs(*spec, *impl);
    EXPECT_EQ(pairs.pair_shape_count(), 1u);
    EXPECT_EQ(pairs.description(0).width_of_field(0), 1u);
    std::uint64_t array[1];
    // A single pair still has a one-bit index field, and starting from all ones shows that packing
    // clears it. With 2 and 10 bits for the states, 13 bits are used.
    std::memset(array, 0xFF, sizeof array);
    EXPECT_EQ(pairs.pack_nodes(IntNode(2), IntNode(999), array), 8u);
    EXPECT_EQ(array[0] >> 63, 0u);
    IntNode first;
    IntNode second;
    pairs.unpack_nodes(array, first, second);
    EXPECT_EQ(first.state(), 2u);
    EXPECT_EQ(second.state(), 999u);
    EXPECT_THAT(pairs.used_array_sizes(), ElementsAre(8u));
}

TEST(PackedNodeStore, FillsBlocksAndAppendsWhenFull)
{
    PackedNodeStore store;
    PackedNodeStore::Block* current = nullptr;
    auto* first = static_cast<unsigned char*>(store.allocate(current, 16));
    auto* second = static_cast<unsigned char*>(store.allocate(current, 16));
    EXPECT_EQ(second, first + 16);
    EXPECT_EQ(store.block_count(), 1u);
    // 16 + 16 + (block_size - 32) fills the block exactly and must not start another; the next 8
    // bytes must.
    store.allocate(current, PackedNodeStore::block_size - 32);
    EXPECT_EQ(store.block_count(), 1u);
    void* next_block = store.allocate(current, 8);
    EXPECT_EQ(store.block_count(), 2u);
    EXPECT_NE(next_block, nullptr);
}

} // namespace
} // namespace Corvane
