/*
 * Tests the two modes that choose stubborn sets differently from the default: hybrid, whose
 * iterative accessor grows a set from one key rule at each node, and fast, which picks from
 * candidate sets computed once for the machine. Small hand-built networks pin down exact choices,
 * and random networks check general rules over many nodes. Rules are numbered within their format
 * but sit in the dependency graph under node numbers, so several tests convert between the two; in
 * format 0, rule r is node r + 1.
 */
#include <vector>

#include <gtest/gtest.h>

#include "por/candidate_stubborn_set.h"
#include "por/dependency_graph.h"
#include "por/iterative_partial_order_reduction_machine_accessor.h"
#include "por_fixtures.h"

namespace Corvane::Testing {
namespace {

using POR::CandidateStubbornSet;
using POR::IterativePartialOrderReductionMachineAccessor;

// The iterative accessor, recording, with its key choice in reach.
class RecordingIterative : public Recording<IterativePartialOrderReductionMachineAccessor> {
public:
    using IterativePartialOrderReductionMachineAccessor::node_to_make_key_action;
    using Recording::Recording;
};

// Returns the first count generated networks that the reduction accepts, already compiled. The
// loop is bounded by the number accepted and not by the seed, so refused seeds are replaced by
// later ones. Seeds start at 0 on each call, so tests asking for the same count work on the same
// networks.
std::vector<HighLevelMachinePtr> random_machines(unsigned int count)
{
    std::vector<HighLevelMachinePtr> machines;
    for (unsigned int seed = 0; machines.size() < count; ++seed) {
        NetworkGenerator generator(seed);
        auto spec = generator.network();
        boost::intrusive_ptr<Machine> machine = build_machine(*spec, false);
        machine->view_as_high_level_machine()->compile(nullptr, nullptr);
        if (PartialOrderReductionMachine::supports_machine(machine))
            machines.emplace_back(machine->view_as_high_level_machine());
    }
    return machines;
}

TEST(IterativeAccessor, OneEnabledRuleStays)
{
    // A single counter has a single rule, so there is nothing to choose between and rule 0 must
    // survive.
    PartialOrderReductionMachinePtr reduced = reduction(counters(1, 3), Mode::hybrid);
    RecordingIterative accessor(*reduced, Machine::transitions_property);
    accessor.setup_for_node(*reduced->root_node());
    EXPECT_EQ(accessor.kept, BitSet({0}));
}

TEST(IterativeAccessor, TheKeyIsTheCheapestEnabledRuleAndTiesGoToTheLowestNode)
{
    // Independent counters: every rule costs 0, so the lowest node is the key.
    PartialOrderReductionMachinePtr counted = reduction(counters(3, 2), Mode::hybrid);
    RecordingIterative accessor(*counted, Machine::transitions_property);
    accessor.setup_for_node(*counted->root_node());
    // Node 1 is rule 0, which matches the kept set below. The default mode settles the same kind
    // of tie the other way and keeps the highest-numbered of the independent rules.
    EXPECT_EQ(accessor.node_to_make_key_action(), 1u);
    EXPECT_EQ(accessor.kept, BitSet({0}));
    // Leaf 0 offers a and b, which do not commute; c runs alone on leaf 1 and is cheaper.
    MachineList leaves{leaf(3, {{0, a, 1}, {0, b, 2}}), leaf(1, {{0, c, 0}})};
    // Rules 0, 1 and 2 perform a, b and c and are nodes 1, 2 and 3. Taking a as the key would draw
    // b in with it, whereas c stands alone. The expected key is therefore node 3, although it has
    // the highest number, which shows that cost is weighed before the node number.
    PartialOrderReductionMachinePtr reduced =
        reduction(compiled(high_level(leaves, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}}),
                                                                          uncompiled_rule(b, 0, {{0, b}}),
                                                                          uncompiled_rule(c, 0, {{1, c}})})})),
                  Mode::hybrid);
    RecordingIterative chooser(*reduced, Machine::transitions_property);
    chooser.setup_for_node(*reduced->root_node());
    EXPECT_EQ(chooser.node_to_make_key_action(), 3u);
    EXPECT_EQ(chooser.kept, BitSet({2}));
}

TEST(IterativeAccessor, AnEnabledRuleStaysExactlyWhenItEntersTheSet)
{
    for (auto const& machine : random_machines(40)) {
        PartialOrderReductionMachinePtr reduced = reduction(machine, Mode::hybrid);
        RecordingIterative accessor(*reduced, Machine::transitions_property);
        auto const& graph = reduced->global_dependency_graph();
        for (auto const& node : reachable_nodes(*machine, 200)) {
            accessor.setup_for_node(*node);
            // Such a node has no key to choose, and the check below that something is kept could
            // not hold for it.
            if (accessor.enabled.empty())
                continue;
            // The graph node of rule 0 in this node's format. The rules of a format follow one
            // another in the graph, so rule r is at first + r; with first = 1, rule 2 is node 3.
            std::uint32_t first =
                graph.encode_node(HLM::RuleIdentifier{static_cast<HighLevelNode const&>(*node).format(), 0});
            // Checks both directions: a rule in the set is not dropped, and one outside it is not
            // kept.
            for (unsigned int r : accessor.enabled)
                ASSERT_EQ(accessor.kept.member(r), accessor.stubborn_set().member(first + r));
            // Dropping every enabled rule would make a live state look deadlocked.
            ASSERT_FALSE(accessor.kept.empty());
        }
        EXPECT_EQ(accessor.unguarded_states(), 0u);
    }
}

TEST(Candidates, SimpleCandidatesHoldTheirComponentsRulesGuardsAndFullyCoveredFormatGuards)
{
    // Two independent counters: every format has rules, so the base set is empty.
    PartialOrderReductionMachinePtr reduced = reduction(counters(2, 2), Mode::fast);
    auto const& candidates = reduced->candidate_stubborn_sets();
    ASSERT_EQ(candidates.size(), 2u) << "no multi-component rules: one candidate per component";
    auto const& graph = reduced->global_dependency_graph();
    // Each candidate pairs one rule node with the guard that its leaf can perform the event: rule
    // 0 (node 1) with a on leaf 0, and rule 1 (node 2) with b on leaf 1.
    BitSet first{1, graph.encode_node(HLM::ComponentEvent{0, a})};
    BitSet second{2, graph.encode_node(HLM::ComponentEvent{1, b})};
    EXPECT_EQ(candidates[0].nodes(), first);
    EXPECT_EQ(candidates[1].nodes(), second);
    // Only one of them keeps the state's rules.
    EXPECT_EQ(reduced->initials(*reduced->root_node()), BitSet({a}));
}

TEST(Candidates, AreFewValidAndKeepEveryRuleWhenNoneIsCovered)
{
    for (auto const& machine : random_machines(40)) {
        PartialOrderReductionMachinePtr reduced = reduction(machine, Mode::fast);
        auto const& candidates = reduced->candidate_stubborn_sets();
        std::size_t n = machine->leaf_components().size();
        // The limit grows with the number of leaves and not with the number of states, which
        // matters because the candidates are gone through again at a node.
        EXPECT_LE(candidates.size(), 3 * n);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // Validity is checked against the global graph, before it is narrowed to any state,
            // since one list of candidates serves the whole machine.
            EXPECT_TRUE(candidates[i].is_valid(reduced->global_dependency_graph()));
            if (i > 0) {
                // A strict comparison of neighbours rules out duplicates as well as wrong order.
                EXPECT_TRUE(candidates[i - 1] < candidates[i]) << "sorted without repeats";
            }
        }
    }
}

TEST(Candidates, AStateWithNoCoveredCandidateKeepsAllOfItsRules)
{
    unsigned int uncovered = 0;
    for (auto const& machine : random_machines(40)) {
        PartialOrderReductionMachinePtr reduced = reduction(machine, Mode::fast);
        // A private copy, which the loop below narrows to one state after another without touching
        // the machine's own graph.
        POR::DependencyGraph view(reduced->global_dependency_graph());
        for (auto const& node : reachable_nodes(*machine, 200)) {
            auto const& high_level_node = static_cast<HighLevelNode const&>(*node);
            // Must come before the candidates are asked, because whether one is covered depends on
            // the node's format and on the rules active there.
            view.instantiate(high_level_node, machine->compiled_formats()[high_level_node.format()],
                             machine->active_rules_for_node(high_level_node));
            bool covered = false;
            for (auto const& candidate : reduced->candidate_stubborn_sets())
                covered = covered || candidate.covered(view).first;
            if (covered)
                continue;
            ++uncovered;
            // With no covered candidate there is no set to justify dropping a rule, so the reduced
            // machine must offer the same events as the full one.
            ASSERT_EQ(reduced->initials(*node), machine->initials(*node));
        }
    }
    // Guards against an empty pass: if every state had a covered candidate, the comparison above
    // would never have run.
    EXPECT_GT(uncovered, 0u);
}

} // namespace
} // namespace Corvane::Testing
