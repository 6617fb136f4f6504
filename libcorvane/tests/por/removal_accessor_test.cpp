#include <vector>

#include <gtest/gtest.h>

#include "por_fixtures.h"

namespace Corvane::Testing {
namespace {

TEST(RemovalAccessor, NodesWithAtMostOneEnabledRuleAreUnchanged)
{
    PartialOrderReductionMachinePtr one = reduction(counters(1, 3));
    BitSet kept = kept_rules(*one, *one->root_node());
    EXPECT_EQ(kept, BitSet({0}));
    // A leaf that stops: its last node enables nothing.
    MachineList leaves{leaf(2, {{0, a, 1}})};
    PartialOrderReductionMachinePtr stops =
        reduction(compiled(high_level(leaves, {uncompiled_format({0}, {uncompiled_rule(a, 0, {{0, a}})})})));
    auto after = stops->afters(*stops->root_node(), a);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(kept_rules(*stops, *after[0]).empty());
}

TEST(RemovalAccessor, TwoRulesOfOneCliqueBothStay)
{
    // a and b of one leaf lead apart: strongly dependent both ways, one clique.
    MachineList leaves{leaf(3, {{0, a, 1}, {0, b, 2}})};
    PartialOrderReductionMachinePtr reduced = reduction(compiled(high_level(
        leaves, {uncompiled_format({0}, {uncompiled_rule(a, 0, {{0, a}}), uncompiled_rule(b, 0, {{0, b}})})})));
    RecordingAccessor accessor(*reduced, Machine::transitions_property);
    accessor.setup_for_node(*reduced->root_node());
    EXPECT_EQ(accessor.enabled, BitSet({0, 1}));
    EXPECT_EQ(accessor.kept, accessor.enabled) << "no removal was accepted, so everything comes back";
    // The failed attempts were undone: both rules are key actions again.
    EXPECT_TRUE(accessor.key_actions().member(1) && accessor.key_actions().member(2));
}

TEST(RemovalAccessor, OfTwoIndependentRulesOnlyTheHigherNumberedStays)
{
    PartialOrderReductionMachinePtr reduced = reduction(counters(2, 2));
    EXPECT_EQ(kept_rules(*reduced, *reduced->root_node()), BitSet({1}));
    PartialOrderReductionMachinePtr three = reduction(counters(3, 4));
    EXPECT_EQ(kept_rules(*three, *three->root_node()), BitSet({2}));
}

// Rule r (event d) needs leaf 0 and leaf 1 to reach d; p (a) and q (b) get
// them there, z (c) runs on its own. Without q, leaf 1 never gets to d (its
// d is in a state it cannot reach).
PartialOrderReductionMachinePtr blocked_rule_machine(bool with_q)
{
    unsigned int d = 5;
    MachineList leaves{leaf(3, {{0, a, 1}, {1, d, 2}}), with_q ? leaf(3, {{0, b, 1}, {1, d, 2}}) : leaf(3, {{1, d, 2}}),
                       leaf(1, {{0, c, 0}})};
    std::vector<HLM::UnCompiledRule> rules{uncompiled_rule(a, 0, {{0, a}}), uncompiled_rule(d, 0, {{0, d}, {1, d}}),
                                           uncompiled_rule(c, 0, {{2, c}})};
    if (with_q)
        rules.push_back(uncompiled_rule(b, 0, {{1, b}}));
    return reduction(compiled(high_level(leaves, {uncompiled_format({0, 1, 2}, rules)})));
}

TEST(RemovalAccessor, ADisabledRuleLeavesOnlyWithItsLastBlockingGuard)
{
    for (bool with_q : {true, false}) {
        SCOPED_TRACE(with_q ? "both guards can become true" : "one guard can never become true");
        PartialOrderReductionMachinePtr reduced = blocked_rule_machine(with_q);
        auto const& graph = reduced->global_dependency_graph();
        std::uint32_t r = graph.encode_node(HLM::RuleIdentifier{0, with_q ? 3u : 2u});
        ASSERT_EQ(reduced->high_level_machine().compiled_formats()[0].rules[r - 1].event, 5u);
        RecordingAccessor accessor(*reduced, Machine::transitions_property);
        accessor.setup_for_node(*reduced->root_node());
        EXPECT_FALSE(accessor.state_graph().rule_node_is_enabled(r));
        EXPECT_EQ(accessor.members().member(r), !with_q);
        EXPECT_EQ(accessor.kept.size(), 1u);
        EXPECT_TRUE(accessor.state_graph().check_is_result_set(accessor.key_actions(), accessor.members()));
    }
}

} // namespace
} // namespace Corvane::Testing
