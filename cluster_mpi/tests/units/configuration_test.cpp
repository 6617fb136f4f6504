#include "cluster_mpi/configuration.h"

#include <gtest/gtest.h>

#include <vector>

namespace Corvane::Cluster::MPI {
namespace {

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
    EXPECT_TRUE(Configuration::same_build({node(4, 100), node(2, 5)}));
    EXPECT_FALSE(Configuration::same_build({node(4, 100), node(4, 100, build_b)}));
    EXPECT_FALSE(Configuration::same_build({node(4, 100), node(4, 100), node(4, 100, build_a, Endianess::big)}));
}

TEST(Homogeneity, TheMismatchMessageNamesEveryNode)
{
    std::vector<NodeInformation> const nodes{node(4, 100), node(4, 100, build_b),
                                             node(4, 100, build_a, Endianess::big)};
    EXPECT_EQ(Configuration::mismatch_message(nodes),
              "Non-homogenous cluster detected. Wanted orvel " + build_a + " and endianess little.\n" + "Node 0: " +
                  build_a + "little\n" + "Node 1: " + build_b + "little\n" + "Node 2: " + build_a + "big\n");
}

} // namespace
} // namespace Corvane::Cluster::MPI
