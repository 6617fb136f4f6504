/*
 * Checks which leaves of a high-level machine the communication graph joins, and which rules each
 * edge carries. A leaf is a vertex, and two leaves share an edge when some rule has both of them
 * take part. Each test builds a network, precompiles it and then asks for the graph; the full
 * compile step is not run. edges_of turns the graph into plain pairs, so that expected edges can
 * be written as literals.
 */
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "high_level_fixtures.h"
#include "lts/communication_graph.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;
using Rules = std::vector<HLM::RuleIdentifier>;

// A one-state leaf with a loop on each event.
boost::intrusive_ptr<MutableEnumeratedMachine> loops(std::vector<unsigned int> const& events)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    machine->create_node();
    for (unsigned int event : events)
        machine->add_transition(0, event, 0);
    machine->finalise();
    return machine;
}

// Each edge as its two leaves (smaller first) and its rules, in the graph's edge order.
std::vector<std::pair<std::pair<std::size_t, std::size_t>, Rules>> edges_of(CommunicationGraph const& graph)
{
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, Rules>> edges;
    for (auto [edge, end] = boost::edges(graph); edge != end; ++edge) {
        std::size_t u = boost::source(*edge, graph);
        std::size_t v = boost::target(*edge, graph);
        // Which end of an edge boost gives as the source does not matter to these tests, so the
        // two ends are put in order before they are compared.
        edges.emplace_back(std::make_pair(std::min(u, v), std::max(u, v)), graph[*edge]);
    }
    return edges;
}

TEST(CommunicationGraph, EdgesListTheirRulesInFormatAndRuleOrder)
{
    auto p = loops({2, 3, 4, 5, 6, 7});
    auto q = loops({2, 3, 4, 5, 6, 7});
    auto idle = loops({9});
    // Format 0 synchronises P and Q in its rules 1 and 4, format 2 in its rule 0.
    auto machine = high_level(
        {p, q, idle},
        {uncompiled_format({0, 1, 2}, {uncompiled_rule(2, 0, {{0, 2}}), uncompiled_rule(3, 0, {{0, 3}, {1, 3}}),
                                       uncompiled_rule(4, 0, {{0, 4}}), uncompiled_rule(5, 0, {{1, 5}}),
                                       uncompiled_rule(6, 0, {{0, 6}, {1, 6}}), uncompiled_rule(7, 1, {{0, 7}})}),
         uncompiled_format({0, 1, 2}, {uncompiled_rule(2, 2, {{0, 2}})}),
         uncompiled_format({0, 1, 2}, {uncompiled_rule(3, 2, {{0, 3}, {1, 3}}), uncompiled_rule(9, 2, {{2, 9}})})});
    machine->precompile(nullptr);
    ASSERT_EQ(machine->compiled_formats().size(), 3u);
    // The expected rule identifiers start with a format number, so the order of the compiled
    // formats is pinned down first. The rules above are written in rising event order and their
    // leaves can do the events, which keeps each rule at its written position.
    for (std::uint32_t f = 0; f < 3; ++f)
        ASSERT_EQ(machine->compiled_formats()[f].uncompiled_format, f);

    CommunicationGraph graph = high_level_machine_communication_graph(machine);
    ASSERT_EQ(boost::num_vertices(graph), 3u);
    EXPECT_EQ(graph[0], boost::intrusive_ptr<Machine>(p));
    EXPECT_EQ(graph[2], boost::intrusive_ptr<Machine>(idle));
    auto edges = edges_of(graph);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].first, std::make_pair(std::size_t{0}, std::size_t{1}));
    EXPECT_EQ(edges[0].second, (Rules{{0, 1}, {0, 4}, {2, 0}}));
    // The idle leaf never communicates.
    EXPECT_EQ(boost::degree(2, graph), 0u);
}

TEST(CommunicationGraph, ThreeLeavesInOneRuleMakeThreeEdges)
{
    // The rule on 2 has three participants and so gives the pairs 0-1, 0-2 and 1-2. The rule on 3
    // has one participant and gives none. The rule on 4 joins leaf 0 doing 3 with leaf 2 doing 4,
    // which is why edge 0-2 lists two rules.
    auto machine = high_level(
        {loops({2, 3}), loops({2}), loops({2, 4})},
        {uncompiled_format({0, 1, 2}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}, {2, 2}}), uncompiled_rule(3, 0, {{0, 3}}),
                                       uncompiled_rule(4, 0, {{0, 3}, {2, 4}})})});
    machine->precompile(nullptr);
    auto edges = edges_of(high_level_machine_communication_graph(machine));
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[0].first, std::make_pair(std::size_t{0}, std::size_t{1}));
    EXPECT_EQ(edges[1].first, std::make_pair(std::size_t{0}, std::size_t{2}));
    EXPECT_EQ(edges[2].first, std::make_pair(std::size_t{1}, std::size_t{2}));
    EXPECT_EQ(edges[0].second, (Rules{{0, 0}}));
    EXPECT_EQ(edges[1].second, (Rules{{0, 0}, {0, 2}}));
    EXPECT_EQ(edges[2].second, (Rules{{0, 0}}));
}

TEST(CommunicationGraph, OneLeafHasNoEdges)
{
    // With a single leaf there is no second vertex to pair it with, whatever rules it has.
    auto machine = on_its_own(loops({2, 3}));
    machine->precompile(nullptr);
    CommunicationGraph graph = high_level_machine_communication_graph(machine);
    EXPECT_EQ(boost::num_vertices(graph), 1u);
    EXPECT_EQ(boost::num_edges(graph), 0u);
}

} // namespace
} // namespace Corvane
