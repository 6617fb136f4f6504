/*
 * Checks the rules by which a job compares its nodes and divides a host's threads, all static
 * functions of Configuration. The node helper makes the descriptions, and each homogeneity test
 * hands lists of them to one rule. Thread shares need no nodes, only three numbers.
 */
#include "cluster_mpi/configuration.h"

#include <gtest/gtest.h>

#include <vector>

namespace Corvane::Cluster::MPI {
namespace {

// Parentheses matter here: braces would make a string of two characters, 40 and 'a'.
std::string const build_a(40, 'a');
std::string const build_b(40, 'b');

NodeInformation node(std::uint32_t workers, std::uint32_t speed, std::string const& build = build_a,
                     Endianess endianess = Endianess::little)
{
    return NodeInformation(build, endianess, workers, speed);
}

TEST(Homogeneity, SpeedsWithinATenthOfTheFastestAndEqualWorkerCounts)
{
    struct Case {
        char const* name;
        bool forced;
        std::vector<NodeInformation> nodes;
        bool homogeneous;
    };
    // The limit itself fails: 100 - 90 = 10 is not below 10, while 100 - 91 = 9 is. Two nodes of
    // speed 0 are refused although they are equal.
    std::vector<Case> const cases{
        {"speeds 100 and 91", false, {node(4, 100), node(4, 91)}, true},
        {"speeds 100 and 90 (a tenth is not below a tenth)", false, {node(4, 100), node(4, 90)}, false},
        {"slowest first", false, {node(4, 91), node(4, 100), node(4, 95)}, true},
        {"equal speeds, 4 and 8 workers", false, {node(4, 100), node(8, 100)}, false},
        {"one node", false, {node(4, 7)}, true},
        {"a node that reports speed 0", false, {node(4, 0), node(4, 0)}, false},
        {"forced at rank 0, speeds and workers apart", true, {node(4, 100), node(8, 1)}, true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Configuration::homogeneous(c.forced, c.nodes), c.homogeneous) << c.name;
}

TEST(Homogeneity, BuildsMustMatchInIdentifierAndByteOrder)
{
    // Worker counts and speeds differ here, yet the builds match: same_build must ignore both.
    EXPECT_TRUE(Configuration::same_build({node(4, 100), node(2, 5)}));
    EXPECT_FALSE(Configuration::same_build({node(4, 100), node(4, 100, build_b)}));
    EXPECT_FALSE(Configuration::same_build({node(4, 100), node(4, 100), node(4, 100, build_a, Endianess::big)}));
}

TEST(Homogeneity, TheMismatchMessageNamesEveryNode)
{
    std::vector<NodeInformation> const nodes{node(4, 100), node(4, 100, build_b),
                                             node(4, 100, build_a, Endianess::big)};
    // Node 0 sets the wanted build and byte order.
    EXPECT_EQ(Configuration::mismatch_message(nodes),
              "Non-homogenous cluster detected. Wanted orvel " + build_a + " and endianess little.\n" + "Node 0: " +
                  build_a + "little\n" + "Node 1: " + build_b + "little\n" + "Node 2: " + build_a + "big\n");
}

// The processes of a job on one host divide its hardware threads, the first
// ones taking one more where they do not divide evenly, each at least one.
TEST(HostShare, ProcessesOnAHostDivideItsThreads)
{
    struct Case {
        std::uint32_t threads;
        std::uint32_t processes;
        std::vector<std::uint32_t> shares;
    };
    // 8 threads over 3 processes give 2 each and leave 2, so indexes 0 and 1 get 3. The minimum of
    // one lets 3 processes on 2 threads claim 3 in all, but a count of 0 stays 0.
    std::vector<Case> const cases{
        {8, 1, {8}}, {8, 2, {4, 4}}, {8, 3, {3, 3, 2}}, {7, 2, {4, 3}}, {8, 4, {2, 2, 2, 2}},
        {2, 3, {1, 1, 1}}, {8, 8, {1, 1, 1, 1, 1, 1, 1, 1}}, {0, 2, {0, 0}},
    };
    for (Case const& c : cases)
        for (std::uint32_t index = 0; index < c.processes; ++index)
            EXPECT_EQ(Configuration::share_of_host(c.threads, c.processes, index), c.shares[index])
                << c.threads << " threads, " << c.processes << " processes, index " << index;
}

} // namespace
} // namespace Corvane::Cluster::MPI
