/*
 * Checks how a cluster describes its nodes and how actions are found by tag. Node descriptions are
 * given to a configuration, which adds up their workers, or sent through a Boost binary archive
 * whose bytes are then read or damaged at offsets counted from the end. The action tests share one
 * registry reached through static calls, so a tag registered here is unregistered again before its
 * test ends.
 */
#include "cluster/action.h"
#include "cluster/configuration.h"
#include "cluster/machine_not_supported_exception.h"
#include "cluster/node_information.h"
#include "runtime/build_identifier.h"
#include "runtime/options.h"
#include "runtime/system_resources.h"

#include "../support/binary_archive.h"

#include <boost/archive/archive_exception.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace Corvane::Cluster {
namespace {

using Testing::load_binary;
using Testing::read_at;
using Testing::save_binary;

// A configuration whose nodes a test chooses.
class FixedConfiguration : public Configuration {
public:
    explicit FixedConfiguration(std::vector<NodeInformation> nodes) { nodes_ = std::move(nodes); }
    bool initialize(std::string&) override { return true; }
};

// The nodes differ only in their worker count, so a sum over them depends on nothing else.
NodeInformation node_with_workers(std::uint32_t workers)
{
    return NodeInformation(build_identifier(), Endianess::little, workers, 100);
}

TEST(ClusterConfiguration, TotalWorkerCountAndHomogeneousOption)
{
    EXPECT_EQ(
        FixedConfiguration({node_with_workers(4), node_with_workers(8), node_with_workers(16)}).total_worker_count(),
        28u);
    EXPECT_EQ(FixedConfiguration({}).total_worker_count(), 0u);
    EXPECT_FALSE(FixedConfiguration({}).nodes_are_homogeneous());
    // The same empty node list gives the opposite answer once the option is on. The option is set
    // through a static call and outlives the configuration, hence the reset; the check in between
    // is an EXPECT, which lets the test run on to it even on failure.
    ASSERT_EQ(Options::set_value("refinement.cluster.homogeneous", "on"), "");
    EXPECT_TRUE(FixedConfiguration({}).nodes_are_homogeneous());
    Options::reset_value("refinement.cluster.homogeneous");
}

TEST(ClusterConfiguration, SpeedScoreFromElapsedTime)
{
    // The score is 7027973000 divided by the elapsed time and rounded: 7027973000 / 1000000000 =
    // 7.03 gives 7, and 7027973000 / 3 = 2342657666.67 gives 2342657667. A time of 0 gives the
    // largest 32-bit value.
    EXPECT_EQ(Configuration::speed_score(7027973000), 1u);
    EXPECT_EQ(Configuration::speed_score(1000000000), 7u);
    EXPECT_EQ(Configuration::speed_score(14055946000), 1u); // exactly one half rounds up
    EXPECT_EQ(Configuration::speed_score(14055946001), 1u); // rounds to 0, counts as 1
    EXPECT_EQ(Configuration::speed_score(100000000000), 1u);
    EXPECT_EQ(Configuration::speed_score(0), 4294967295u); // no time at all cannot overflow
    EXPECT_EQ(Configuration::speed_score(3), 2342657667u);
}

TEST(ClusterConfiguration, LocalProcessDescribesThisNode)
{
    NodeInformation const local = NodeInformation::local_process();
    EXPECT_EQ(local.build_identifier(), build_identifier());
    EXPECT_EQ(local.build_identifier().size(), 40u);
    EXPECT_EQ(local.build_identifier().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(local.endianess(), Endianess::little);
    EXPECT_EQ(local.worker_count(), hardware_thread_count());
    EXPECT_GE(local.speed(), 1u);
    // A cluster rank's description: the same build and byte order, its share and speed.
    NodeInformation const rank = NodeInformation::local_process(3, 17);
    EXPECT_EQ(rank.build_identifier(), local.build_identifier());
    EXPECT_EQ(rank.endianess(), local.endianess());
    EXPECT_EQ(rank.worker_count(), 3u);
    EXPECT_EQ(rank.speed(), 17u);
}

TEST(NodeInformation, EndianessPrintsItsName)
{
    std::ostringstream out;
    out << Endianess::little << " " << Endianess::big;
    EXPECT_EQ(out.str(), "little big");
}

TEST(NodeInformation, ArchiveRoundTripAndLayout)
{
    NodeInformation const node("0123456789abcdef0123456789abcdef01234567", Endianess::big, 12, 345);
    std::string const bytes = save_binary(node, boost::archive::no_header);
    NodeInformation const loaded = load_binary<NodeInformation>(bytes, boost::archive::no_header);
    EXPECT_EQ(loaded.build_identifier(), node.build_identifier());
    EXPECT_EQ(loaded.endianess(), Endianess::big);
    EXPECT_EQ(loaded.worker_count(), 12u);
    EXPECT_EQ(loaded.speed(), 345u);
    // The fields close the archive: count, 60 identifier bytes, 4-byte byte order, workers, speed.
    std::size_t const fields = bytes.size() - (8 + 60 + 4 + 4 + 4);
    // The offsets follow from the field sizes: identifier at 8, byte order at 8 + 60 = 68, workers
    // at 72, speed at 76. Counting from the end leaves out whatever Boost writes before the
    // object.
    EXPECT_EQ(read_at<std::uint64_t>(bytes, fields), 60u);
    EXPECT_EQ(std::memcmp(bytes.data() + fields + 8, "0123456789abcdef0123456789abcdef01234567", 40), 0);
    EXPECT_EQ(read_at<std::int32_t>(bytes, fields + 68), 1);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, fields + 72), 12u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, fields + 76), 345u);
}

// An identifier from a peer is untrusted: too long a field is refused, and one
// without a NUL cannot make a reader run past the field.
TEST(NodeInformation, DamagedIdentifierFromAPeer)
{
    NodeInformation const node("abc", Endianess::little, 1, 1);
    std::string bytes = save_binary(node, boost::archive::no_header);
    std::size_t const fields = bytes.size() - (8 + 60 + 4 + 4 + 4);

    std::string unterminated = bytes;
    // All 60 bytes are filled, yet 59 characters come back, because the last byte of the field
    // counts as the terminator.
    std::memset(unterminated.data() + fields + 8, 'f', 60);
    EXPECT_EQ(load_binary<NodeInformation>(unterminated, boost::archive::no_header).build_identifier(),
              std::string(59, 'f'));

    std::string too_long = bytes;
    // One more than the field holds. Only the count is changed, so the exception comes from the
    // count and not from a shortened archive.
    std::uint64_t const count = 61;
    std::memcpy(too_long.data() + fields, &count, sizeof count);
    EXPECT_THROW(load_binary<NodeInformation>(too_long, boost::archive::no_header), boost::archive::archive_exception);
}

TEST(ClusterActions, RegistryKeepsTheFirstActionOfATag)
{
    std::vector<std::string> ran;
    FixedConfiguration const configuration({});
    Action const first(1, [&ran](Configuration const&) { ran.push_back("first"); });
    Action const second(1, [&ran](Configuration const&) { ran.push_back("second"); });
    Action::register_action(first);
    // Tag 1 is taken, so this leaves the first action in place and the next call adds "first". The
    // second action gets the tag only when it is registered again after the removal.
    Action::register_action(second);
    Action::action_for_tag(1).handler()(configuration);
    Action::unregister_action(second); // removes whatever is under the tag
    Action::register_action(second);
    Action::action_for_tag(1).handler()(configuration);
    Action::unregister_action(second);
    Action::unregister_action(second);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    // Looking up a tag without an action still returns one that carries the tag; the panic comes
    // when its handler is called.
    EXPECT_EQ(Action::action_for_tag(7).tag(), 7u);
}

TEST(ClusterActionsDeathTest, UnregisteredTagPanics)
{
    FixedConfiguration const configuration({});
    // The statement runs in a child process, so the panic does not end the test program.
    EXPECT_DEATH(Action::action_for_tag(9).handler()(configuration), "No cluster action is registered for the tag 9.");
}

TEST(ClusterActions, MachineNotSupportedMessage)
{
    EXPECT_STREQ(MachineNotSupportedException().what(),
                 "The compiled machine is not suitable for checking on a cluster.");
}

} // namespace
} // namespace Corvane::Cluster
