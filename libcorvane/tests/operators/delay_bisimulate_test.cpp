#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/random_cases.h"
#include "compression_reference.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/delay_bisimulate.h"
#include "operator_fixtures.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

template <class Bisimulation>
MachinePtr quotient(SemanticModel const& model, MachinePtr const& input)
{
    return Bisimulation(model, input, *input->root_node()).apply(false, false, nullptr);
}

unsigned int state_count_of(MachinePtr const& machine)
{
    return machine->view_as_tabular_enumerated_machine()->state_count();
}

TEST(DelayBisimulate, InternalStepBeforeAnEventMerges)
{
    auto input = finalised({{0, TAU, 1}, {1, a, 2}});
    for (auto kind : {SemanticModel::Kind::traces, SemanticModel::Kind::failures_divergences}) {
        SemanticModel const& model = SemanticModel::from_kind(kind);
        for (MachinePtr const& result :
             {quotient<DelayBisimulate>(model, input), quotient<WeakBisimulate>(model, input)}) {
            ASSERT_NE(result, nullptr);
            auto* table = result->view_as_tabular_enumerated_machine();
            ASSERT_EQ(table->state_count(), 2u);
            ASSERT_EQ(table->transition_count(), 1u);
            EXPECT_EQ(table->transitions()[0].event, a);
        }
    }
}

// P = a -> (b -> STOP [> c -> STOP) [] a -> c -> STOP, written with a tau
// before c, and Q = a -> (b -> STOP [> c -> STOP), each reached on its own
// event from the root. Weak bisimulation merges P and Q (P's second a-target
// is reached from Q's by a tau after the a); delay bisimulation keeps them
// apart. States: root 0, P 1-4, Q 5-8.
TEST(DelayBisimulate, WeakBisimulationAlsoAllowsInternalStepsAfterTheEvent)
{
    auto input = finalised({{0, a, 1},
                            {0, b, 5},
                            {1, a, 2},
                            {1, a, 3},
                            {2, TAU, 3},
                            {2, b, 4},
                            {3, c, 4},
                            {5, a, 6},
                            {6, TAU, 7},
                            {6, b, 8},
                            {7, c, 8}});
    for (auto kind : {SemanticModel::Kind::traces, SemanticModel::Kind::failures_divergences}) {
        SemanticModel const& model = SemanticModel::from_kind(kind);
        EXPECT_EQ(state_count_of(quotient<DelayBisimulate>(model, input)), 6u);
        EXPECT_EQ(state_count_of(quotient<WeakBisimulate>(model, input)), 5u);
    }
}

// On random machines with and without labels (consistent ones, see
// consistent_labelled_machine), in every model: each quotient
// has the input's normal form, weak classes are no finer than delay classes,
// and the node map partitions the input's states.
TEST(DelayBisimulate, QuotientsKeepTheNormalFormOfRandomMachines)
{
    std::mt19937 random(105);
    for (unsigned int round = 0; round < random_cases(300, 75); ++round) {
        MachinePtr input = random_compression_input(random, round);
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", model " + std::to_string(static_cast<int>(kind)));
            SemanticModel const& model = SemanticModel::from_kind(kind);
            std::vector<unsigned int> sizes;
            for (bool weak : {false, true}) {
                std::unique_ptr<DelayBisimulate> bisimulation =
                    weak ? std::make_unique<WeakBisimulate>(model, input, IntNode(0)) :
                           std::make_unique<DelayBisimulate>(model, input, IntNode(0));
                MachinePtr result = bisimulation->apply(true, true, nullptr);
                ASSERT_NE(result, nullptr);
                expect_same_normal_form(model, input, result);
                sizes.push_back(state_count_of(result));
                auto const& node_map =
                    dynamic_cast<InterMachineEnumeratedNodeRelation const&>(*bisimulation->computed_node_relation());
                std::vector<unsigned int> times_related(state_count_of(input), 0);
                for (unsigned int k = 0; k < sizes.back(); ++k)
                    for (unsigned int s : node_map.enumerated_all_related_to(k))
                        ++times_related[s];
                EXPECT_EQ(times_related, std::vector<unsigned int>(state_count_of(input), 1));
            }
            EXPECT_LE(sizes[1], sizes[0]);
        }
    }
}

// In failures-divergences a tau cycle is one divergent state, and everything
// that reaches it by tau is divergent too.
TEST(DelayBisimulate, TauCyclesBecomeDivergence)
{
    auto input = finalised({{0, TAU, 1}, {0, a, 3}, {1, TAU, 2}, {2, TAU, 1}, {2, b, 3}});
    MachinePtr result = quotient<DelayBisimulate>(FailuresDivergencesModel::instance(), input);
    ASSERT_NE(result, nullptr);
    auto* table = result->view_as_tabular_enumerated_machine();
    EXPECT_TRUE(table->enumerated_is_explicitly_divergent(table->enumerated_root_node()));
    EXPECT_TRUE(table->enumerated_initials(table->enumerated_root_node()).member(a));
}

TEST(DelayBisimulate, FactoringRunsAsAChildTask)
{
    RecordedTasks tasks;
    WeakBisimulate bisimulation(FailuresModel::instance(), finalised({{0, TAU, 1}, {1, a, 0}}), IntNode(0));
    bisimulation.set_machine_name("P");
    ASSERT_NE(bisimulation.apply(false, true, nullptr), nullptr);
    EXPECT_EQ(bisimulation.computed_node_relation(), nullptr);
    auto const records = tasks.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Weakly bisimulating P");
    EXPECT_EQ(records[1].name, "Tau loop factoring P");
    EXPECT_EQ(records[1].parent, "Weakly bisimulating P");
}

// Paths of the quotient match the input's step for step only when nothing
// was merged, by the factoring or by the quotient.
TEST(DelayBisimulate, PathsAreOneOneOnlyWhenNoStateWasMerged)
{
    struct Case {
        char const* name;
        boost::intrusive_ptr<MutableEnumeratedMachine> machine;
        bool one_one;
    };
    Case const cases[] = {
        {"nothing merged", finalised({{0, a, 1}, {1, b, 2}}), true},
        {"tau cycle collapsed", finalised({{0, TAU, 1}, {1, TAU, 0}, {1, a, 2}}), false},
        {"classes merged", finalised({{0, TAU, 1}, {1, a, 2}}), false},
    };
    for (auto const& c : cases) {
        DelayBisimulate bisimulation(TracesModel::instance(), c.machine, IntNode(0));
        ASSERT_NE(bisimulation.apply(true, true, nullptr), nullptr);
        EXPECT_EQ(bisimulation.paths_are_one_one(), c.one_one) << c.name;
    }
}

TEST(DelayBisimulate, CancelledRunReturnsNull)
{
    Canceller canceller;
    canceller.cancel();
    DelayBisimulate bisimulation(TracesModel::instance(), finalised({{0, TAU, 1}, {1, a, 0}}), IntNode(0));
    EXPECT_EQ(bisimulation.apply(true, true, &canceller), nullptr);
}

} // namespace
} // namespace Corvane::Testing
