/*
 * Tests nodes and node pairs as values: comparison, hashing, copying, assignment, cloning and
 * packing into bit fields. Many operations go through a base class reference or pointer and must
 * still act on the whole derived object. For high-level nodes the recurring rule is that the
 * format and the used entries make up the value, while capacity and entries past the used count do
 * not. The death test at the end checks the guard on that count.
 */
#include "lts/high_level_node.h"
#include "lts/int_node.h"
#include "lts/node_pair.h"

#include <gtest/gtest.h>

#include <csignal>

#include <vector>

namespace Corvane {
namespace {

// The number of states becomes the used count, so it must not exceed the capacity, or set_format
// ends the process.
HighLevelNode high_level(unsigned int format, std::vector<unsigned int> const& states, unsigned int capacity = 4)
{
    HighLevelNode node(capacity);
    node.set_format(format, static_cast<unsigned int>(states.size()));
    for (unsigned int i = 0; i < states.size(); ++i)
        node.set_state(i, states[i]);
    return node;
}

TEST(IntNode, ComparesAndHashesItsStateNumber)
{
    EXPECT_EQ(IntNode(7).hash_code(), 7u);
    EXPECT_TRUE(IntNode(3) < IntNode(7));
    EXPECT_FALSE(IntNode(7) < IntNode(3));
    EXPECT_TRUE(IntNode(7) == IntNode(7));
    EXPECT_TRUE(IntNode(7) != IntNode(8));
    EXPECT_EQ(IntNode().state(), 0u);
    EXPECT_EQ(IntNode(9).configuration(), 0u);

    std::unique_ptr<Node> copy = IntNode(5).clone();
    Node& target = *copy;
    // Assigning through the base reference has to reach the state number, turning 5 into 11, and
    // not just copy the base part.
    target = IntNode(11);
    EXPECT_EQ(static_cast<IntNode&>(target).state(), 11u);
}

TEST(HighLevelNode, EntriesBeyondTheUsedCountAreIgnored)
{
    HighLevelNode a = high_level(2, {1, 5, 77, 78});
    HighLevelNode b = high_level(2, {1, 5, 99, 100});
    // Lowering the used count from 4 to 2 puts 77, 78 and 99, 100 out of use. The nodes differ
    // nowhere else.
    a.set_format(2, 2);
    b.set_format(2, 2);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_EQ(a.hash_code(), b.hash_code());
    // Neither node is less than the other, so the order agrees with equality, as ordered
    // containers need.
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_EQ(a.configuration(), 2u);
    EXPECT_EQ(a.format_on_component_count(), 2u);

    HighLevelNode c = high_level(2, {1, 6});
    EXPECT_TRUE(a != c);
    EXPECT_NE(a.hash_code(), c.hash_code());
    EXPECT_NE(high_level(1, {1, 5}).hash_code(), a.hash_code()) << "the format takes part in the hash";
}

TEST(HighLevelNode, OrderIsByFormatThenEntries)
{
    // Each row isolates one rule. Format 1 precedes 2 although 9 exceeds 0; the first entry
    // decides although 5 exceeds 0; a tie moves on to the next entry; and format 0 with the
    // largest entry still precedes format 1 with no entries.
    struct Case {
        HighLevelNode smaller, larger;
    } const cases[] = {
        {high_level(1, {9}), high_level(2, {0})},
        {high_level(2, {1, 5}), high_level(2, {2, 0})},
        {high_level(2, {1, 5}), high_level(2, {1, 6})},
        {high_level(0, {0xFFFFFFFFu}), high_level(1, {})},
    };
    for (auto const& c : cases) {
        EXPECT_TRUE(c.smaller < c.larger);
        EXPECT_FALSE(c.larger < c.smaller);
        EXPECT_TRUE(c.smaller != c.larger);
    }
}

TEST(HighLevelNode, CopiesAndAssignment)
{
    HighLevelNode source = high_level(3, {4, 5, 6, 7}, 5);
    // The used count drops to 2 while the capacity stays 5, so 6 and 7 are no longer part of the
    // value.
    source.set_format(3, 2);

    HighLevelNode copy(source);
    EXPECT_EQ(copy.capacity(), 5u);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.state(2), 0u) << "the copy holds only the used entries";

    // Equal capacity: the array is kept and entries past the used count stay as they were.
    HighLevelNode same_capacity = high_level(9, {1, 1, 1, 1, 1}, 5);
    unsigned int const* array = same_capacity.states();
    same_capacity = source;
    EXPECT_EQ(same_capacity.states(), array);
    EXPECT_TRUE(same_capacity == source);
    // The 1 is the target's own old entry: assignment copied just the two used entries, 4 and 5.
    EXPECT_EQ(same_capacity.state(2), 1u);

    HighLevelNode other_capacity = high_level(9, {1, 1}, 2);
    static_cast<Node&>(other_capacity) = source;
    // With differing capacities the target takes over the source's, 5 instead of 2, and its
    // entries past the used ones read as zero.
    EXPECT_EQ(other_capacity.capacity(), 5u);
    EXPECT_TRUE(other_capacity == source);
    EXPECT_EQ(other_capacity.state(4), 0u);

    std::unique_ptr<Node> clone = source.clone();
    EXPECT_TRUE(*clone == source);
    EXPECT_EQ(static_cast<HighLevelNode&>(*clone).capacity(), 5u);

    HighLevelNode empty;
    EXPECT_EQ(empty.capacity(), 0u);
    // Equal in spite of capacities 0 and 3, and so the hashes have to agree as well.
    EXPECT_TRUE(empty == HighLevelNode(3));
    EXPECT_EQ(empty.hash_code(), HighLevelNode(3).hash_code());
}

TEST(Nodes, PackFieldByFieldAndThroughTemplatesAlike)
{
    // Field 0 holds the shape number, fields 1..3 the high-level node's entries.
    PackedIntArrayDescription description({7, 1000, 3, 100000}, {0});
    auto entries = description.template_for_fields(1, 3);
    HighLevelNode node = high_level(5, {999, 2, 65432});

    // Both buffers start as zeros, so comparing whole words also covers bits that packing leaves
    // alone.
    std::vector<std::uint64_t> by_field(description.word_count(), 0);
    std::vector<std::uint64_t> by_template(description.word_count(), 0);
    // Packing a high-level node writes its entries but not its format. The caller stores that in
    // field 0 and hands it back as the last argument when unpacking.
    description.set_field(by_field.data(), 0, 5);
    description.set_field(by_template.data(), 0, 5);
    node.pack_into_array(description, by_field.data(), 1);
    node.pack_into_array(*entries, by_template.data(), 1);
    EXPECT_EQ(by_field, by_template);

    HighLevelNode unpacked(4);
    // Reads the words written through the template with the plain description, so the two ways
    // must share one layout.
    unpacked.unpack_from_array(description, by_template.data(), 1, 3, description.read_field(by_template.data(), 0));
    EXPECT_TRUE(unpacked == node);
    EXPECT_EQ(unpacked.configuration(), 5u);

    PackedIntArrayDescription explicit_shape({100000}, {});
    auto single = explicit_shape.template_for_fields(0, 1);
    std::uint64_t word = 0;
    IntNode(4242).pack_into_array(*single, &word, 0);
    IntNode read;
    read.unpack_from_array(explicit_shape, &word, 0, 1, 0);
    EXPECT_EQ(read.state(), 4242u);
    std::uint64_t by_field_word = 0;
    IntNode(4242).pack_into_array(explicit_shape, &by_field_word, 0);
    EXPECT_EQ(word, by_field_word);
}

TEST(NodePair, CopiesCloneTheNodesAndKeepNulls)
{
    NodePair with_null;
    with_null.first = IntNode(1).clone();
    NodePair copy(with_null);
    ASSERT_NE(copy.first, nullptr);
    // The copy owns a node of its own; sharing the pointer would destroy the node twice.
    EXPECT_NE(copy.first.get(), with_null.first.get());
    EXPECT_TRUE(*copy.first == IntNode(1));
    EXPECT_EQ(copy.second, nullptr);

    NodePair full(IntNode(2), high_level(1, {3}));
    // The target's second node has to be dropped, not kept, because the source has none.
    full = with_null;
    EXPECT_TRUE(*full.first == IntNode(1));
    EXPECT_EQ(full.second, nullptr);

    NodePairWithTag tagged(IntNode(4), IntNode(5), 0xABCDEF0123ul);
    std::unique_ptr<NodePair> clone = tagged.clone();
    auto* tagged_clone = dynamic_cast<NodePairWithTag*>(clone.get());
    ASSERT_NE(tagged_clone, nullptr);
    EXPECT_EQ(tagged_clone->tag, 0xABCDEF0123ul);
    EXPECT_TRUE(*tagged_clone->second == IntNode(5));

    NodePairWithTag target;
    // Assignment through the base reference must carry the tag along, although NodePair has no
    // such member in its own type.
    static_cast<NodePair&>(target) = tagged;
    EXPECT_EQ(target.tag, 0xABCDEF0123ul);
    EXPECT_TRUE(*target.first == IntNode(4));
}

TEST(Nodes, CloneOfAListKeepsOrderAndNulls)
{
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.push_back(IntNode(1).clone());
    nodes.push_back(nullptr);
    nodes.push_back(high_level(2, {8}).clone());
    std::vector<std::unique_ptr<Node>> copies = clone(nodes);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(*copies[0] == IntNode(1));
    EXPECT_EQ(copies[1], nullptr);
    EXPECT_TRUE(*copies[2] == *nodes[2]);
    // Equal values at different addresses: the list was cloned deeply.
    EXPECT_NE(copies[2].get(), nodes[2].get());
}

} // namespace
} // namespace Corvane

namespace {

// The guards of a node's array stay on in release builds.
TEST(HighLevelNodeDeathTest, MoreEntriesThanTheCapacityStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Corvane::HighLevelNode node(2);
    // The child must die from SIGABRT, not merely exit with an error. The pattern matches the text
    // of the failed condition, so renaming either variable in it means changing this string.
    EXPECT_EXIT(node.set_format(1, 3), ::testing::KilledBySignal(SIGABRT), "on_component_count <= capacity_");
}

} // namespace
