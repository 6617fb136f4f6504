/*
 * Checks how three optional texts (trace, node overrides, fault) become switches, and what those
 * switches then do to a given rank. Each test parses its texts once or more and queries the
 * result, which changes nothing by itself: node data is passed in and an adjusted copy or value
 * comes back. Null stands for a text that is not set. Texts that cannot be read must throw an
 * Exception whose message names the variable and quotes the text.
 */
#include "cluster_mpi/test_switches.h"

#include <tuple>

#include <gtest/gtest.h>

#include "runtime/exception.h"

namespace Corvane::Cluster::MPI {
namespace {

using Fault = TestSwitches::Fault;

TEST(TestSwitches, UnsetMeansOff)
{
    TestSwitches const off = TestSwitches::parse(nullptr, nullptr, nullptr);
    EXPECT_FALSE(off.trace());
    EXPECT_EQ(off.fault(), Fault::none);
    NodeInformation const node("build", Endianess::little, 4, 100);
    NodeInformation const same = off.adjusted(node, 1);
    EXPECT_EQ(same.build_identifier(), "build");
    EXPECT_EQ(same.worker_count(), 4u);
    EXPECT_EQ(same.speed(), 100u);
    // Trace goes by the value, not by the presence of a text: "0" leaves it off and "1" turns it
    // on.
    EXPECT_FALSE(TestSwitches::parse("0", "", "").trace());
    EXPECT_TRUE(TestSwitches::parse("1", nullptr, nullptr).trace());
}

TEST(TestSwitches, NodeOverridesApplyInOrderToAllRanksOrToOne)
{
    // Semicolons separate items and commas the fields within one; a leading number and colon
    // limits an item to that rank. Items apply from left to right, so rank 1 first gets speed 100
    // and then 50, while it keeps the 8 workers of the general item.
    TestSwitches const switches = TestSwitches::parse(nullptr, "speed=100,workers=8;1:speed=50;2:build=other", nullptr);
    NodeInformation const node("build", Endianess::little, 4, 7);
    struct Expected {
        int rank;
        char const* build;
        std::uint32_t workers;
        std::uint32_t speed;
    };
    for (Expected const& e :
         {Expected{0, "build", 8, 100}, Expected{1, "build", 8, 50}, Expected{2, "other", 8, 100}}) {
        NodeInformation const adjusted = switches.adjusted(node, e.rank);
        EXPECT_EQ(adjusted.build_identifier(), e.build) << e.rank;
        EXPECT_EQ(adjusted.worker_count(), e.workers) << e.rank;
        EXPECT_EQ(adjusted.speed(), e.speed) << e.rank;
        EXPECT_EQ(adjusted.endianess(), Endianess::little);
    }
}

TEST(TestSwitches, MeasuredSpeedsAndHostsApplyInOrderToAllRanksOrToOne)
{
    TestSwitches const none = TestSwitches::parse(nullptr, "speed=100", nullptr);
    EXPECT_FALSE(none.names_hosts());
    // The speed field does not touch the measured speed, so the 7 passed in comes back unchanged.
    EXPECT_EQ(none.measured_speed(7, 0), 7u);
    TestSwitches const switches = TestSwitches::parse(nullptr, "measured=40,host=3;1:measured=60;2:host=65535", nullptr);
    EXPECT_TRUE(switches.names_hosts());
    EXPECT_EQ(switches.measured_speed(7, 0), 40u);
    EXPECT_EQ(switches.measured_speed(7, 1), 60u);
    // Rank 1 has an item of its own, but that item names no host, so the general host=3 still
    // holds.
    EXPECT_EQ(switches.host_colour(1), 3);
    EXPECT_EQ(switches.host_colour(2), 65535);
    // A rank that no item names a host for is a host of its own.
    TestSwitches const one = TestSwitches::parse(nullptr, "1:host=0", nullptr);
    EXPECT_EQ(one.host_colour(1), 0);
    EXPECT_NE(one.host_colour(0), one.host_colour(2));
    // Colours given to unnamed ranks lie above 65535, the highest a text may name, so they cannot
    // collide with a named host.
    EXPECT_GT(one.host_colour(0), 65535);
    // The first value past the limit is refused, which keeps the two ranges of colours apart.
    EXPECT_THROW(TestSwitches::parse(nullptr, "host=65536", nullptr), Exception);
}

TEST(TestSwitches, FaultsStrikeTheirRankOnly)
{
    TestSwitches const switches = TestSwitches::parse(nullptr, nullptr, "stall-handler");
    // A strike needs both the right fault and the right rank; the two checks below change one of
    // them at a time.
    EXPECT_TRUE(switches.strikes(Fault::stall_handler, 1));
    EXPECT_FALSE(switches.strikes(Fault::stall_handler, 0));
    EXPECT_FALSE(switches.strikes(Fault::throw_in_handler, 1));
    EXPECT_EQ(TestSwitches::parse(nullptr, nullptr, "damage-record").fault(), Fault::damage_record);
    EXPECT_EQ(TestSwitches::parse(nullptr, nullptr, "throw-in-handler").fault(), Fault::throw_in_handler);
    // The damaged node blocks are the sender's: rank 0 sends them to rank 1.
    TestSwitches const sender = TestSwitches::parse(nullptr, nullptr, "damage-node-block");
    EXPECT_TRUE(sender.strikes(Fault::damage_node_block, 0));
    EXPECT_FALSE(sender.strikes(Fault::damage_node_block, 1));
    for (auto [text, fault, rank] : {std::tuple{"throw-in-worker", Fault::throw_in_worker, 1},
                                     std::tuple{"stray-message", Fault::stray_message, 0},
                                     std::tuple{"damage-owned-keys", Fault::damage_owned_keys, 1},
                                     std::tuple{"damage-key", Fault::damage_key, 0}}) {
        TestSwitches const switches = TestSwitches::parse(nullptr, nullptr, text);
        EXPECT_TRUE(switches.strikes(fault, rank)) << text;
        // Only ranks 0 and 1 occur here, so 1 - rank is the other one.
        EXPECT_FALSE(switches.strikes(fault, 1 - rank)) << text;
    }
}

TEST(TestSwitches, UnreadableTextsNameTheVariable)
{
    // One of node and fault is null in each case, so the message can only come from the other
    // text.
    struct Case {
        char const* node;
        char const* fault;
        char const* message;
    };
    for (Case const& c : {
             // The message quotes the whole text first and then the part at fault. The value
             // 99999999999 is all digits but does not fit in 32 bits, and it is reported as not a
             // number just like "fast".
             Case{"speed=fast", nullptr,
                  "CORVANE_CLUSTER_TEST_NODE: cannot read \"speed=fast\": \"fast\" is not a number"},
             Case{"colour=red", nullptr,
                  "CORVANE_CLUSTER_TEST_NODE: cannot read \"colour=red\": unknown field \"colour\""},
             Case{"1:speed", nullptr, "CORVANE_CLUSTER_TEST_NODE: cannot read \"1:speed\": expected field=value"},
             Case{"x:speed=1", nullptr, "CORVANE_CLUSTER_TEST_NODE: cannot read \"x:speed=1\": \"x\" is not a number"},
             Case{"speed=99999999999", nullptr,
                  "CORVANE_CLUSTER_TEST_NODE: cannot read \"speed=99999999999\": \"99999999999\" is not a number"},
             Case{nullptr, "explode",
                  "CORVANE_CLUSTER_TEST_FAULT: cannot read \"explode\": expected damage-record, throw-in-handler, "
                  "stall-handler, damage-node-block, throw-in-worker, stray-message, damage-owned-keys or "
                  "damage-key"},
         }) {
        try {
            TestSwitches::parse(nullptr, c.node, c.fault);
            // Reached only if parse did not throw. The failure is recorded without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << (c.node ? c.node : c.fault);
        } catch (Exception const& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

} // namespace
} // namespace Corvane::Cluster::MPI
