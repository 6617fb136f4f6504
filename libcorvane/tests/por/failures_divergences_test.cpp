#include <vector>

#include <gtest/gtest.h>

#include "por/failures_divergences_partial_order_reduction_machine.h"
#include "por_fixtures.h"

namespace Corvane::Testing {
namespace {

using POR::FailuresDivergencesPartialOrderReductionMachine;
using FDMachinePtr = boost::intrusive_ptr<FailuresDivergencesPartialOrderReductionMachine>;

FDMachinePtr fd_reduction(HighLevelMachinePtr const& machine, Mode mode)
{
    FDMachinePtr reduced(new FailuresDivergencesPartialOrderReductionMachine(machine, *machine->root_node(), mode));
    reduced->compile(nullptr, nullptr);
    return reduced;
}

TEST(FailuresDivergencesReduction, RecordsItsKindAndSortsRulesByVisibility)
{
    FDMachinePtr counted = fd_reduction(counters(2, 2), Mode::standard);
    EXPECT_EQ(static_cast<int>(counted->alteration()), 5);
    EXPECT_TRUE(counted->invisible_action_nodes().empty());
    EXPECT_EQ(counted->visible_action_nodes(), BitSet({1, 2}));
    // The plain machine keeps one of the two counters; here both visible rules
    // must stay together, in either variant.
    for (Mode mode : {Mode::standard, Mode::hybrid}) {
        auto plain = reduction(counters(2, 2), mode);
        auto fd = fd_reduction(counters(2, 2), mode);
        EXPECT_EQ(plain->initials(*plain->root_node()).size(), 1u);
        EXPECT_EQ(fd->initials(*fd->root_node()), BitSet({a, b}));
    }
    FDMachinePtr ring = fd_reduction(token_ring(3), Mode::standard);
    EXPECT_EQ(ring->invisible_action_nodes().size(), 3u);
    EXPECT_EQ(ring->visible_action_nodes().size(), 3u);
}

// The removal variant's accessor, recording, with the rejected rules in reach.
class RecordingRemoval : public Recording<POR::FailuresDivergencesPartialOrderReductionMachineAccessor> {
public:
    using Recording::Recording;
    BitSet const& rejected() const { return rejected_; }
};

TEST(FailuresDivergencesReduction, RemovingTheLastTauKeyActionIsUndone)
{
    // A tau rule (node 1) and a visible rule (node 2) on independent leaves.
    // The plain removal takes the lower-numbered tau rule out and keeps b; here
    // that attempt would leave no tau key action, so it fails and is undone,
    // and the attempt on b (all visible rules at once) is accepted instead.
    MachineList leaves{leaf(2, {{0, a, 1}}), leaf(2, {{0, b, 1}})};
    HighLevelMachinePtr machine = compiled(high_level(
        leaves, {uncompiled_format({0, 1}, {uncompiled_rule(TAU, 0, {{0, a}}), uncompiled_rule(b, 0, {{1, b}})})}));
    EXPECT_EQ(kept_rules(*reduction(machine, Mode::standard), *machine->root_node()), BitSet({1}));
    FDMachinePtr reduced = fd_reduction(machine, Mode::standard);
    RecordingRemoval accessor(*reduced, Machine::transitions_property);
    accessor.setup_for_node(*machine->root_node());
    EXPECT_EQ(accessor.enabled, BitSet({0, 1}));
    EXPECT_EQ(accessor.rejected(), BitSet({1})) << "the attempt on the tau rule failed";
    EXPECT_TRUE(accessor.key_actions().member(1)) << "and was undone";
    EXPECT_FALSE(accessor.key_actions().member(2) || accessor.members().member(2));
    EXPECT_EQ(accessor.kept, BitSet({0}));
    EXPECT_EQ(reduced->initials(*reduced->root_node()), BitSet({TAU}));
}

// In every reduced state of the random networks, both variants, in every
// mode, keep either all of the enabled visible rules or none, keep some rule
// when any is enabled, and keep a tau rule when a tau rule is enabled.
TEST(FailuresDivergencesReduction, VisibleRulesStayTogetherAndTauRulesStay)
{
    for (auto const& network : reduction_networks()) {
        HighLevelMachinePtr const& machine = network.machine;
        auto unreduced = machine->new_accessor(Machine::transitions_property);
        for (Mode mode : {Mode::standard, Mode::precise, Mode::hybrid, Mode::fast}) {
            SCOPED_TRACE(::testing::Message() << network.name << ", mode " << mode);
            FDMachinePtr reduced = fd_reduction(machine, mode);
            search(*reduced, INVALID_EVENT, [&](MachineAccessor& accessor) {
                unreduced->setup_for_node(*accessor.current_node());
                BitSet all = unreduced->initials();
                BitSet kept = accessor.initials();
                BitSet visible_all = all;
                visible_all.remove(TAU);
                BitSet visible_kept = kept;
                visible_kept.remove(TAU);
                ASSERT_TRUE(visible_kept.empty() || visible_kept == visible_all);
                ASSERT_EQ(kept.empty(), all.empty());
                ASSERT_EQ(kept.member(TAU), all.member(TAU));
            });
        }
    }
}

} // namespace
} // namespace Corvane::Testing
