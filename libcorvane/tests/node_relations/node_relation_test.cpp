/*
 * Tests the two relations that map the node numbers of a derived machine to ordered lists of nodes
 * of an original one: one stores plain numbers, the other nodes packed by the original machine's
 * packer. Relations are filled by insert, and their lists are read back directly or as unpacked
 * nodes. Composition and archiving go through the base class, so these cases also check which
 * concrete class comes back. The packed relation keeps its nodes in blocks of 16384 bytes, and the
 * later tests work at that limit. Larger nodes and composition from a packed left side end the
 * process, which the death tests expect.
 */
#include <memory>
#include <random>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../machines/machine_fixtures.h"
#include "../support/binary_archive.h"
#include "../support/shaped_machine.h"
#include "lts/high_level_node.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/node_packer.h"
#include "lts/packed_inter_machine_node_relation.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using Corvane::Testing::load_binary;
using Corvane::Testing::save_binary;
using ::testing::ElementsAre;
using Lists = std::vector<std::vector<std::uint32_t>>;

// An empty list causes no insert, so it appears in the relation only when a later list makes it
// grow: {{3, 1}, {}, {4}} inserts at 0, 0 and 2, and list 1 comes from the growth. A trailing
// empty list would be lost.
InterMachineEnumeratedNodeRelation enumerated(Lists const& lists)
{
    InterMachineEnumeratedNodeRelation relation;
    for (std::size_t i = 0; i < lists.size(); ++i)
        for (std::uint32_t original : lists[i])
            relation.insert(static_cast<unsigned int>(i), original);
    return relation;
}

// The cast is to a reference, so a relation of another class throws std::bad_cast and fails the
// test. Callers thereby check the class of a composed or reloaded relation too.
Lists lists_of(InterMachineNodeRelation const& relation)
{
    auto const& enumerated_relation = dynamic_cast<InterMachineEnumeratedNodeRelation const&>(relation);
    Lists lists;
    for (unsigned int i = 0; i < enumerated_relation.derived_count(); ++i)
        lists.push_back(enumerated_relation.enumerated_all_related_to(i));
    return lists;
}

// A machine whose one node shape is the given number of full 32-bit fields,
// and one of its nodes.
boost::intrusive_ptr<ShapedMachine> wide_machine(unsigned int fields)
{
    return boost::intrusive_ptr<ShapedMachine>(new ShapedMachine({std::vector<unsigned int>(fields, 0xFFFFFFFFu)}));
}

HighLevelNode wide_node(ShapedMachine const& machine)
{
    // The generator is seeded anew on each call, so a failing run can be repeated with the same
    // random sequence.
    std::mt19937 random(3);
    return machine.random_node(random);
}

TEST(EnumeratedNodeRelation, InsertionGrowsTheListsAndKeepsOrder)
{
    InterMachineEnumeratedNodeRelation relation;
    // Inserting at 5 into an empty relation has to create lists 0 to 4 as well, all empty, which
    // gives six lists.
    relation.insert(5, 9);
    EXPECT_EQ(lists_of(relation), (Lists{{}, {}, {}, {}, {}, {9}}));
    // List 0 already exists by now. The repeated 7 must be kept, and the representative is the
    // first entry inserted, not the smallest.
    relation.insert(0, 7);
    relation.insert(0, 3);
    relation.insert(0, 7);
    EXPECT_EQ(relation.enumerated_representative_of(0), 7u);
    EXPECT_THAT(relation.enumerated_all_related_to(0), ElementsAre(7u, 3u, 7u));
    IntNode representative;
    relation.representative_of(IntNode(5), representative);
    EXPECT_EQ(representative.state(), 9u);
    EXPECT_THAT(states_of(relation.all_related_to(IntNode(0))), ElementsAre(7u, 3u, 7u));
}

TEST(EnumeratedNodeRelation, LeftUniqueness)
{
    struct Case {
        Lists lists;
        bool unique;
    };
    // Left unique means that no original node is listed twice. In the first case 2 occurs in two
    // lists; in the last, 4 is repeated within a single list, which counts as well. A relation
    // without lists is unique.
    std::vector<Case> const cases{{{{1, 2}, {2}}, false}, {{{1}, {2}}, true}, {{}, true}, {{{4, 4}}, false}};
    for (Case const& test : cases)
        EXPECT_EQ(enumerated(test.lists).is_left_unique(), test.unique) << ::testing::PrintToString(test.lists);
}

TEST(EnumeratedNodeRelation, ComposesListByList)
{
    auto first = enumerated({{1, 0}});
    auto second = enumerated({{5}, {6, 7}});
    std::unique_ptr<InterMachineNodeRelation> composed =
        static_cast<InterMachineNodeRelation const&>(first).compose(second);
    // The list {1, 0} is walked in order and each entry replaced by the second relation's list for
    // it: 1 gives 6, 7 and 0 gives 5.
    EXPECT_EQ(lists_of(*composed), (Lists{{6, 7, 5}}));
    // An empty list of the first relation stays empty.
    composed = static_cast<InterMachineNodeRelation const&>(enumerated({{}, {0, 0}})).compose(second);
    // The repeated 0 yields 5 twice, so composition drops no duplicates. The left operand was a
    // temporary that is gone by now, so the result must not refer to it.
    EXPECT_EQ(lists_of(*composed), (Lists{{}, {5, 5}}));
}

TEST(EnumeratedNodeRelation, ArchivesThroughItsBasePointer)
{
    // The static type has to be the base pointer: only then must the archive record the concrete
    // class and recreate it on loading.
    std::unique_ptr<InterMachineNodeRelation> relation =
        std::make_unique<InterMachineEnumeratedNodeRelation>(enumerated({{3, 1}, {}, {4}}));
    auto loaded = load_binary<std::unique_ptr<InterMachineNodeRelation>>(save_binary(relation));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(lists_of(*loaded), (Lists{{3, 1}, {}, {4}}));
    std::unique_ptr<InterMachineNodeRelation> none;
    EXPECT_EQ(load_binary<std::unique_ptr<InterMachineNodeRelation>>(save_binary(none)), nullptr);
}

TEST(PackedNodeRelation, StoresNodesOfTheOriginalMachine)
{
    boost::intrusive_ptr<Machine> original = finalised({{0, a, 1}, {1, a, 2}, {2, a, 0}});
    PackedInterMachineNodeRelation relation(original);
    relation.insert(1, IntNode(2));
    relation.insert(1, IntNode(0));
    relation.insert(0, IntNode(2));
    EXPECT_EQ(relation.to_machine(), original);
    // Addresses are compared: the relation uses the machine's own packer, not a copy of it.
    EXPECT_EQ(&relation.node_packer(), &original->node_packer());
    IntNode representative;
    relation.representative_of(IntNode(1), representative);
    EXPECT_EQ(representative.state(), 2u);
    EXPECT_THAT(states_of(relation.all_related_to(IntNode(1))), ElementsAre(2u, 0u));
    // Node 2 was inserted under both 1 and 0.
    EXPECT_FALSE(relation.is_left_unique());
    PackedInterMachineNodeRelation unique(original);
    unique.insert(0, IntNode(1));
    unique.insert(1, IntNode(2));
    EXPECT_TRUE(unique.is_left_unique());
    // Packed bytes are copied, not shared.
    PackedInterMachineNodeRelation copy(original);
    // This insert takes a node that is already packed, here node 2. Both relations have the same
    // original machine, so the bytes have the same layout in each.
    copy.insert(3, relation.packed_representative_of(0));
    EXPECT_NE(copy.packed_representative_of(3), relation.packed_representative_of(0));
    copy.representative_of(IntNode(3), representative);
    EXPECT_EQ(representative.state(), 2u);
}

TEST(PackedNodeRelation, EnumeratedThenPackedComposesIntoPacked)
{
    boost::intrusive_ptr<Machine> original = finalised({{0, a, 1}, {1, a, 2}, {2, a, 3}, {3, a, 0}});
    PackedInterMachineNodeRelation packed(original);
    packed.insert(0, IntNode(3));
    packed.insert(1, IntNode(1));
    packed.insert(1, IntNode(2));
    auto first = enumerated({{1, 0}, {0}});
    std::unique_ptr<InterMachineNodeRelation> composed =
        static_cast<InterMachineNodeRelation const&>(first).compose(packed);
    auto const& result = dynamic_cast<PackedInterMachineNodeRelation const&>(*composed);
    EXPECT_EQ(result.to_machine(), original);
    // Derived node 0 maps to 1, then 0. Packed list 1 holds 1, 2 and packed list 0 holds 3, so the
    // result is 1, 2, 3.
    EXPECT_THAT(states_of(result.all_related_to(IntNode(0))), ElementsAre(1u, 2u, 3u));
    EXPECT_THAT(states_of(result.all_related_to(IntNode(1))), ElementsAre(3u));
}

TEST(PackedNodeRelation, NodesThatDoNotFitTheRestOfABlockGoToANewOne)
{
    // Nodes of one word: a block holds 2048 of them.
    boost::intrusive_ptr<Machine> original = finalised({{0, a, 1}, {1, a, 0}});
    PackedInterMachineNodeRelation relation(original);
    // The bound is inclusive: 2049 nodes are inserted, and number 2048 is the first that finds the
    // block full, as 2048 * 8 = 16384 bytes.
    for (unsigned int i = 0; i <= 2048; ++i)
        relation.insert(i, IntNode(i % 2));
    auto place = [&](unsigned int i) {
        return static_cast<unsigned char const*>(relation.packed_representative_of(i));
    };
    // Node 2047 starts at byte 16376, the last word of the first block, so the nodes before it lie
    // without gaps.
    EXPECT_EQ(place(2047), place(0) + 2047 * 8);
    EXPECT_NE(place(2048), place(2047) + 8);
    IntNode representative;
    relation.representative_of(IntNode(2048), representative);
    EXPECT_EQ(representative.state(), 0u);
}

TEST(PackedNodeRelation, ArchivingOneFailsAsUnregistered)
{
    std::unique_ptr<InterMachineNodeRelation> relation =
        std::make_unique<PackedInterMachineNodeRelation>(boost::intrusive_ptr<Machine>(finalised({{0, a, 0}})));
    // A plain try block instead of EXPECT_THROW, because the code inside the exception is checked
    // too: other archive errors share this exception type.
    try {
        save_binary(relation);
        FAIL() << "a packed relation was archived";
    } catch (boost::archive::archive_exception const& error) {
        EXPECT_EQ(error.code, boost::archive::archive_exception::unregistered_class);
    }
}

// Packed sizes are whole words: the smallest node above one block is 16392 bytes.
TEST(PackedNodeRelation, LargestNodeIsOneBlock)
{
    // 4096 full fields pack into exactly 16384 bytes.
    auto fitting = wide_machine(4096);
    HighLevelNode node = wide_node(*fitting);
    ASSERT_EQ(fitting->node_packer().bytes_required_for_node(node), 16384u);
    PackedInterMachineNodeRelation relation(fitting);
    relation.insert(0, node);
    // The first copy fills a block completely, so this one needs a block of its own. It is the one
    // read back.
    relation.insert(1, node);
    EXPECT_TRUE(*relation.all_related_to(IntNode(1))[0] == node);
}

TEST(PackedNodeRelationDeathTest, LargerNodesStopTheProcess)
{
    // In this style the child process runs the test again from its start instead of going on from
    // a fork. The wide machine is built inside the statement, so only the child builds it. Its
    // 4097 fields take 16388 bytes, rounded up to the next multiple of 8.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Packed sizes are whole words: one field more makes 16392 bytes.
    EXPECT_DEATH(
        {
            auto wider = wide_machine(4097);
            PackedInterMachineNodeRelation relation(wider);
            relation.insert(0, wide_node(*wider));
        },
        "PackedInterMachineNodeRelation: maximum node size exceeded\\.");
}

TEST(PackedNodeRelationDeathTest, PackedImagesCannotBeComposedFurther)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    boost::intrusive_ptr<Machine> original = finalised({{0, a, 0}});
    PackedInterMachineNodeRelation packed(original);
    packed.insert(0, IntNode(0));
    // The right operand's type selects the compose overload. Both overloads stop the process when
    // the left side is packed, each with a message naming itself. The messages are matched as
    // regular expressions, hence the escaped brackets and dots.
    auto const& left = static_cast<InterMachineNodeRelation const&>(packed);
    EXPECT_DEATH(
        left.compose(enumerated({{0}})),
        "PackedInterMachineNodeRelation::compose\\(enumerated\\): impossible combination of domain and image\\.");
    EXPECT_DEATH(left.compose(packed),
                 "PackedInterMachineNodeRelation::compose\\(packed\\): impossible combination of domain and image\\.");
}

} // namespace
} // namespace Corvane
