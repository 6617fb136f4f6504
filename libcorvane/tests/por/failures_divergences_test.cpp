#include <vector>

#include <gtest/gtest.h>

#include "por/failures_divergences_partial_order_reduction_machine.h"
#include "por_fixtures.h"

namespace Corvane::testing {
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

TEST(FailuresDivergencesReduction, TheLastTauKeyActionStays)
{
    // Two independent tau rules: the plain removal keeps one of them; so does
    // this variant, which may not drop the last tau key action either.
    MachineList leaves{leaf(2, {{0, a, 1}}), leaf(2, {{0, b, 1}})};
    HighLevelMachinePtr machine = compiled(high_level(
        leaves, {uncompiled_format({0, 1}, {uncompiled_rule(TAU, 0, {{0, a}}), uncompiled_rule(TAU, 0, {{1, b}})})}));
    FDMachinePtr reduced = fd_reduction(machine, Mode::standard);
    auto successors = reduced->afters(*reduced->root_node(), TAU);
    EXPECT_EQ(successors.size(), 1u);
}

// In every reduced state of the random networks, both variants keep either
// all of the enabled visible rules or none, and keep some rule when any is enabled.
TEST(FailuresDivergencesReduction, VisibleRulesStayTogetherAndDeadlocksAreKept)
{
    unsigned int accepted = 0;
    for (unsigned int seed = 600; seed < 900; ++seed) {
        NetworkGenerator generator(seed);
        auto spec = generator.network();
        boost::intrusive_ptr<Machine> built = build_machine(*spec, false);
        built->view_as_high_level_machine()->compile(nullptr, nullptr);
        if (!PartialOrderReductionMachine::supports_machine(built))
            continue;
        ++accepted;
        HighLevelMachinePtr machine(built->view_as_high_level_machine());
        Search full = search(*machine);
        for (Mode mode : {Mode::standard, Mode::hybrid}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " mode " << mode);
            FDMachinePtr reduced = fd_reduction(machine, mode);
            Search small = search(*reduced);
            ASSERT_EQ(small.deadlock.has_value(), full.deadlock.has_value());
            EXPECT_LE(small.entries.size(), full.entries.size());
            for (auto const& entry : small.entries) {
                BitSet all = machine->initials(*entry.node);
                BitSet kept = reduced->initials(*entry.node);
                BitSet visible_all = all;
                visible_all.remove(TAU);
                BitSet visible_kept = kept;
                visible_kept.remove(TAU);
                ASSERT_TRUE(visible_kept.empty() || visible_kept == visible_all);
                ASSERT_EQ(kept.empty(), all.empty());
                if (all.member(TAU) && mode == Mode::standard)
                    ASSERT_TRUE(kept.member(TAU)) << "a tau rule stays a key action";
            }
        }
    }
    EXPECT_GT(accepted, 50u);
}

} // namespace
} // namespace Corvane::testing
