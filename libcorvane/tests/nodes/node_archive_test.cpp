/*
 * Checks that nodes, node pairs and lists of nodes survive a Boost binary archive, and pins parts
 * of the byte layout. Objects are mostly saved through base class pointers, so loading has to
 * recover the concrete class from the archive. The last test cuts such bytes short or alters them
 * and expects an archive exception.
 */
#include "lts/high_level_node.h"
#include "lts/int_node.h"
#include "lts/node_pair.h"

#include <gtest/gtest.h>

#include "../support/binary_archive.h"

#include <cstring>
#include <sstream>

namespace Corvane {
namespace {

using Testing::read_at;

// Without the archive header the bytes begin with the object's own data, which the offsets below
// rely on. Loading must pass the same flag, or it would look for a header that is not there.
template <typename T>
std::string save(T const& value)
{
    return Testing::save_binary(value, boost::archive::no_header);
}

template <typename T>
T load(std::string const& bytes)
{
    return Testing::load_binary<T>(bytes, boost::archive::no_header);
}

TEST(NodeArchive, HighLevelNodeThroughANodePointerKeepsItsCapacity)
{
    auto node = std::make_unique<HighLevelNode>(4);
    node->set_format(3, 2);
    node->set_state(0, 17);
    node->set_state(1, 0xDEADBEEF);
    node->set_state(3, 5); // stale, still archived
    std::unique_ptr<Node> as_node = std::move(node);

    std::string const bytes = save(as_node);
    // The fields end the archive: capacity, used count, format, then all four entries.
    std::size_t fields = bytes.size() - 28;
    // Three 4-byte numbers and four 4-byte entries make up the 28 bytes. Entry i is at offset 12 +
    // 4 * i, so entry 1 is at 16 and entry 3 at 24.
    EXPECT_EQ(read_at<std::uint32_t>(bytes, fields), 4u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, fields + 4), 2u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, fields + 8), 3u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, fields + 12), 17u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, fields + 16), 0xDEADBEEFu);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, fields + 24), 5u);
    EXPECT_NE(bytes.find("Corvane::HighLevelNode"), std::string::npos);

    auto reloaded = load<std::unique_ptr<Node>>(bytes);
    auto* high_level = dynamic_cast<HighLevelNode*>(reloaded.get());
    ASSERT_NE(high_level, nullptr);
    EXPECT_EQ(high_level->capacity(), 4u);
    EXPECT_TRUE(*high_level == *as_node);
    // Checked separately because node equality ignores entries past the used count, which is 2
    // here.
    EXPECT_EQ(high_level->state(3), 5u);
}

TEST(NodeArchive, NodePairWithTagKeepsClassesValuesAndTag)
{
    HighLevelNode spec(3);
    spec.set_format(1, 3);
    spec.set_state(2, 99);
    // Held as a NodePair, so the tag survives only if the archive records the derived class.
    std::unique_ptr<NodePair> pair = std::make_unique<NodePairWithTag>(spec, IntNode(12), 0x0123456789ABCDEFul);

    auto reloaded = load<std::unique_ptr<NodePair>>(save(pair));
    auto* tagged = dynamic_cast<NodePairWithTag*>(reloaded.get());
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tagged->tag, 0x0123456789ABCDEFul);
    auto* first = dynamic_cast<HighLevelNode*>(tagged->first.get());
    auto* second = dynamic_cast<IntNode*>(tagged->second.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(*first == spec);
    EXPECT_EQ(second->state(), 12u);

    // A pair saved by value with one node missing: the null has to come back as null.
    NodePair half;
    half.second = IntNode(3).clone();
    NodePair plain = load<NodePair>(save(half));
    EXPECT_EQ(plain.first, nullptr);
    ASSERT_NE(plain.second, nullptr);
    EXPECT_TRUE(*plain.second == IntNode(3));
}

TEST(NodeArchive, NodeListIsCountThenPointers)
{
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.push_back(IntNode(6).clone());
    nodes.push_back(nullptr);
    nodes.push_back(IntNode(8).clone());
    std::string const bytes = save(nodes);
    std::string const single = save(nodes[0]);
    // The list's class preamble (tracking byte, 4-byte version), then the 8-byte
    // count and directly the first node's pointer preamble: no element version.
    EXPECT_EQ(read_at<std::uint64_t>(bytes, 5), 3u);
    // The list puts 5 + 8 = 13 bytes before its first pointer, while the single node starts with
    // that pointer. Any extra field per list or element would shift the class name further.
    EXPECT_EQ(bytes.find("Corvane::IntNode"), 13 + single.find("Corvane::IntNode"));

    std::vector<std::unique_ptr<Node>> reloaded;
    // Loading must replace the old content: appending would leave four nodes, not three.
    reloaded.push_back(IntNode(1).clone());
    {
        std::istringstream stream(bytes);
        boost::archive::binary_iarchive archive(stream, boost::archive::no_header);
        archive >> reloaded;
    }
    ASSERT_EQ(reloaded.size(), 3u);
    EXPECT_TRUE(*reloaded[0] == IntNode(6));
    EXPECT_EQ(reloaded[1], nullptr);
    EXPECT_TRUE(*reloaded[2] == IntNode(8));
}

TEST(NodeArchive, DamagedInputThrows)
{
    HighLevelNode node(2);
    node.set_format(0, 2);
    std::unique_ptr<Node> as_node = node.clone();
    std::string const bytes = save(as_node);
    Testing::IgnoreLeaks ignore_leaks;
    // Covers each proper prefix, the empty one included; the full length is left out because it
    // loads.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_THROW(load<std::unique_ptr<Node>>(bytes.substr(0, length)), boost::archive::archive_exception) << length;

    // A used count above the capacity cannot come from a saved node.
    std::string damaged = bytes;
    std::uint32_t too_many = 3;
    // Counted from the end: 8 bytes for the two entries, then 8 for the used count and the format,
    // which leads to the used count. It becomes 3 with a capacity of 2.
    std::memcpy(damaged.data() + damaged.size() - 8 - 8, &too_many, sizeof too_many);
    EXPECT_THROW(load<std::unique_ptr<Node>>(damaged), boost::archive::archive_exception);
}

} // namespace
} // namespace Corvane
