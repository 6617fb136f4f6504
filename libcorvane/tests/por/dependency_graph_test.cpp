/*
 * Checks the graph of formats, rules and component event guards behind a reduction, and the
 * per-state view laid over it. Small machines are compiled, and their node numbers, edges, cliques
 * and printed text are compared with values worked out by hand. The view is instantiated for one
 * state at a time and then tells which nodes are active there. The last test compares adjacency
 * lists with plain sets; edges must be added first and the list finalised before its rows are
 * read.
 */
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "por/dependency_graph.h"
#include "por_fixtures.h"

namespace Corvane::Testing {
namespace {

using POR::DependencyGraph;
using POR::GlobalDependencyGraph;
using RuleIdentifier = HLM::RuleIdentifier;

// One format, leaves 0 and 1; rule a needs both, rule b only leaf 1, which
// can do a in both of its states but b only in the first.
PartialOrderReductionMachinePtr two_rule_machine()
{
    MachineList leaves{leaf(2, {{0, a, 1}}), leaf(2, {{0, a, 0}, {0, b, 1}, {1, a, 1}})};
    return reduction(compiled(high_level(leaves, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}, {1, a}}),
                                                                             uncompiled_rule(b, 0, {{1, b}})})})));
}

TEST(DependencyGraph, NodesAreNumberedFormatsRulesThenGuardsInOrderOfUse)
{
    // One format takes node 0 and its two rules take nodes 1 and 2, so the guards start at 3.
    // Three distinct component events then bring the total to 6.
    PartialOrderReductionMachinePtr reduced = two_rule_machine();
    GlobalDependencyGraph const& graph = reduced->global_dependency_graph();
    EXPECT_EQ(graph.format_node_count(), 1u);
    // encode_node is overloaded on the kind of node; an unsigned number selects the format
    // version.
    EXPECT_EQ(graph.encode_node(0u), 0u);
    EXPECT_EQ(graph.encode_node(RuleIdentifier{0, 0}), 1u);
    EXPECT_EQ(graph.encode_node(RuleIdentifier{0, 1}), 2u);
    EXPECT_EQ(graph.component_event_guard_offset(), 3u);
    // Rule a meets (0, a) then (1, a); rule b meets (1, b).
    EXPECT_EQ(graph.encode_node(HLM::ComponentEvent{0, a}), 3u);
    EXPECT_EQ(graph.encode_node(HLM::ComponentEvent{1, a}), 4u);
    EXPECT_EQ(graph.encode_node(HLM::ComponentEvent{1, b}), 5u);
    EXPECT_EQ(graph.node_count(), 6u);
    EXPECT_TRUE(graph.is_format_guard_node(0));
    EXPECT_TRUE(graph.is_rule_node(2) && !graph.is_guard_node(2));
    EXPECT_TRUE(graph.is_component_guard_node(5) && graph.is_guard_node(5));
    // Guards point to the rules that need them, the format guard to every rule.
    EXPECT_TRUE(graph.strong_edge_between(3, 1));
    EXPECT_TRUE(graph.strong_edge_between(5, 2));
    EXPECT_TRUE(graph.strong_edge_between(0, 1) && graph.strong_edge_between(0, 2));
}

TEST(DependencyGraph, AFormatSwitchPointsToTheTargetFormatGuard)
{
    MachineList leaves{leaf(2, {{0, a, 1}, {1, b, 0}})};
    PartialOrderReductionMachinePtr reduced = reduction(compiled(
        high_level(leaves, {uncompiled_format({0}, {uncompiled_rule(a, 1, {{0, a}}), uncompiled_rule(b, 0, {{0, b}})}),
                            uncompiled_format({0}, {uncompiled_rule(b, 0, {{0, b}})})})));
    GlobalDependencyGraph const& graph = reduced->global_dependency_graph();
    // With two formats, nodes 0 and 1 are the format guards and the rules start at node 2. The
    // literal 1 below is therefore the guard of format 1.
    std::uint32_t switching = graph.encode_node(RuleIdentifier{0, 0});
    std::uint32_t staying = graph.encode_node(RuleIdentifier{0, 1});
    EXPECT_TRUE(graph.strong_edge_between(switching, 1));
    // A rule that stays in its format gets no edge to a format guard, not even to that of its own
    // format.
    EXPECT_FALSE(graph.strong_edge_between(staying, 0));
    EXPECT_FALSE(graph.strong_edge_between(staying, 1));
    // Decoding a rule of the second format has to skip the two rules of the first: those are nodes
    // 2 and 3, and this one is node 4.
    EXPECT_EQ(graph.decode_rule_node(graph.encode_node(RuleIdentifier{1, 0})), (RuleIdentifier{1, 0}));
    EXPECT_EQ(graph.decode_rule_node(switching), (RuleIdentifier{0, 0}));
}

TEST(DependencyGraph, CliquesGroupRulesWithTheSameStrongNeighbours)
{
    // Rules 0 and 1 both use leaf 0 on events that do not commute; in the second
    // machine rule 2 also uses leaf 1 with rule 1.
    auto build = [](bool third) {
        // In leaf 0, a leads to state 1 and b to state 2, and neither state has a way on. Each
        // event therefore disables the other, which ties rules 0 and 1 together.
        MachineList leaves{leaf(3, {{0, a, 1}, {0, b, 2}}), leaf(2, {{0, b, 1}, {0, c, 0}})};
        std::vector<HLM::UnCompiledRule> rules{uncompiled_rule(a, 0, {{0, a}}), uncompiled_rule(b, 0, {{0, b}})};
        if (third)
            rules = {uncompiled_rule(a, 0, {{0, a}}), uncompiled_rule(b, 0, {{0, b}, {1, b}}),
                     uncompiled_rule(c, 0, {{1, c}})};
        return reduction(compiled(high_level(leaves, {uncompiled_format({0, 1}, rules)})));
    };
    auto two = build(false);
    GlobalDependencyGraph const& pair = two->global_dependency_graph();
    EXPECT_EQ(pair.strong_rule_clique_count(), 1u);
    // The clique lists node numbers, not rule numbers: rules 0 and 1 are nodes 1 and 2, after the
    // single format node.
    EXPECT_EQ(pair.strong_rule_clique(0), (std::vector<std::uint32_t>{1, 2}));
    auto three = build(true);
    GlobalDependencyGraph const& graph = three->global_dependency_graph();
    // Rule 1 now needs both leaves and so depends on rule 0 through leaf 0 and on rule 2 through
    // leaf 1. Rules 0 and 2 share no leaf, so the three neighbourhoods differ and every rule ends
    // up in a clique of its own.
    EXPECT_EQ(graph.strong_rule_clique_count(), 3u);
    std::set<std::uint32_t> cliques;
    // Nodes 1 to 3 are the three rules. The set drops repeated clique numbers, so a size of 3
    // means that no two rules share one.
    for (std::uint32_t r = 1; r <= 3; ++r)
        cliques.insert(graph.strong_rule_clique_of_rule(r));
    EXPECT_EQ(cliques.size(), 3u);
}

TEST(DependencyGraph, DecodingWithoutFormatsPanics)
{
    GlobalDependencyGraph empty;
    // The expression runs in a child process, so the panic ends that process and not the test
    // program.
    EXPECT_DEATH(empty.decode_rule_node(0), "PartialOrderReductionMachine: could not decode rule node");
}

TEST(DependencyGraph, PrintedSuccessorListsEndEachNodeWithAComma)
{
    PartialOrderReductionMachinePtr reduced = two_rule_machine();
    std::ostringstream printed;
    printed << reduced->global_dependency_graph();
    std::string text = printed.str();
    // rfind with position 0 can match at the very start and nowhere else, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("Strong relation:\n0 (format guard - 0)\n  Strong successors: 1,2,\n  Weak successors: \n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("1 (action - 0:0)\n"), std::string::npos) << text;
    // The label gives component and event, so 1:3 is event b of leaf 1.
    EXPECT_NE(text.find("5 (component event guard - 1:3)\n  Strong successors: 2,\n"), std::string::npos) << text;
}

TEST(DependencyGraph, InstantiateAtTheRootActivatesTheGuardsTheLeavesCannotPerform)
{
    // Leaf 0 can do a at its root; leaf 1 only b.
    PartialOrderReductionMachinePtr reduced = two_rule_machine();
    HighLevelMachine const& machine = reduced->high_level_machine();
    GlobalDependencyGraph const& graph = reduced->global_dependency_graph();
    DependencyGraph view(graph);
    auto root = machine.root_node();
    auto const& node = static_cast<HighLevelNode const&>(*root);
    BitSet rules = machine.active_rules_for_node(node);
    view.instantiate(node, machine.compiled_formats()[0], rules);
    // A guard is in the graph while it is not satisfied, so false here means that the condition
    // holds in this state.
    EXPECT_FALSE(view.node_in_graph(0)) << "the current format's guard holds";
    EXPECT_TRUE(view.node_in_graph(1) && view.node_in_graph(2)) << "rules are always active";
    EXPECT_FALSE(view.node_in_graph(3)) << "leaf 0 can do a";
    EXPECT_FALSE(view.node_in_graph(4)) << "leaf 1 can do a";
    EXPECT_FALSE(view.node_in_graph(5)) << "leaf 1 can do b";
    // The result is in node numbers: rules 0 and 1 of the format appear as nodes 1 and 2.
    EXPECT_EQ(view.enabled_rule_nodes(), BitSet({1, 2}));
    // After b, leaf 1 can no longer do b.
    auto after = machine.afters(node, b);
    ASSERT_EQ(after.size(), 1u);
    auto const& next = static_cast<HighLevelNode const&>(*after[0]);
    // The same view is used again, so this call must replace what the root state left in it: node
    // 5 was out of the graph before and has to be in it now.
    view.instantiate(next, machine.compiled_formats()[0], machine.active_rules_for_node(next));
    EXPECT_TRUE(view.node_in_graph(5));
    EXPECT_FALSE(view.node_in_graph(3) || view.node_in_graph(4));
    // Rule b, node 2, needs leaf 1 to do b and is no longer enabled; rule a still is, because leaf
    // 1 can do a in both states.
    EXPECT_EQ(view.enabled_rule_nodes(), BitSet({1}));
}

TEST(DependencyGraph, AdjacencyRowsMatchASetReference)
{
    std::mt19937 random(35);
    for (int round = 0; round < 200; ++round) {
        // Gives 1 to 40 nodes, never 0, so the remainders taken below are well defined.
        std::uint32_t nodes = 1 + random() % 40;
        GlobalDependencyGraph::NodeAdjacencyList list;
        std::vector<std::set<std::uint32_t>> reference(nodes);
        // Up to 199 edges among so few nodes produce many duplicates; with one node, every edge is
        // 0 to 0. The set keeps one copy of each, so the list has to do the same.
        for (int e = random() % 200; e > 0; --e) {
            std::uint32_t s = random() % nodes;
            std::uint32_t t = random() % nodes;
            list.add_edge(s, t);
            reference[s].insert(t);
        }
        // Turns the added edges into rows that can be read, and must leave none pending.
        list.finalise(nodes);
        EXPECT_TRUE(list.pending_edges().empty());
        std::size_t total = 0;
        for (std::uint32_t s = 0; s < nodes; ++s) {
            auto row = list.successors(s);
            // A set iterates in ascending order, so this also requires each row to be sorted and
            // free of duplicates.
            ASSERT_EQ(std::vector<std::uint32_t>(row.begin(), row.end()),
                      std::vector<std::uint32_t>(reference[s].begin(), reference[s].end()));
            // Asks about every possible target, so absent edges are checked as well as present
            // ones.
            for (std::uint32_t t = 0; t < nodes; ++t)
                ASSERT_EQ(list.contains(s, t), reference[s].count(t) == 1);
            total += reference[s].size();
        }
        // Counts distinct edges, not calls to add_edge.
        EXPECT_EQ(list.edge_count(), total);
    }
}

} // namespace
} // namespace Corvane::Testing
