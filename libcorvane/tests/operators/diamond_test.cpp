/*
 * Runs the Diamond operator on small hand-made machines and on random ones, and checks both the
 * resulting table and the node relation back to the input. Most tests go through one helper that
 * applies the operator and gathers the result with the input states behind each result state, so
 * expectations can name input states without relying on result numbering. The random test compares
 * normal forms across the semantic models, with and without factoring first. Status lines and
 * cancellation are checked on the operator directly.
 */
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/random_cases.h"
#include "compression_reference.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/diamond.h"
#include "lts/operators/wrapped_node_map_machine.h"
#include "operator_fixtures.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

// The table is a plain pointer into the machine, so the machine pointer beside it must be kept for
// as long as the table is used. The related lists are copies and outlive the operator that
// computed them.
struct Eliminated {
    MachinePtr machine;
    TabularEnumeratedMachine* table;
    std::vector<std::vector<unsigned int>> related; // input states of each result state
};

// The first argument of apply asks for the node relation, which is therefore read after the run
// and while the operator is still alive. The cast to a reference throws if the relation is of
// another kind.
Eliminated eliminate(SemanticModel const& model, MachinePtr const& input, bool factor_first = false)
{
    std::unique_ptr<Operator> diamond = Diamond::Factory(factor_first).create_operator(model, input, IntNode(0));
    MachinePtr result = diamond->apply(true, true, nullptr);
    EXPECT_NE(result, nullptr);
    Eliminated eliminated{result, result->view_as_tabular_enumerated_machine(), {}};
    auto const& node_map = dynamic_cast<InterMachineEnumeratedNodeRelation const&>(*diamond->computed_node_relation());
    for (unsigned int n = 0; n < eliminated.table->state_count(); ++n) {
        auto const& list = node_map.enumerated_all_related_to(n);
        eliminated.related.emplace_back(list.begin(), list.end());
    }
    return eliminated;
}

// State 0 reaches a through 1 and through 2, and both routes end in 3. The tau steps are absorbed
// into the root, so only 0 and 3 are left to stand for result states, and the two equal a-steps
// become one transition.
TEST(Diamond, TwoInternalRoutesToOneEventGiveOneTransition)
{
    auto input = finalised({{0, TAU, 1}, {0, TAU, 2}, {1, a, 3}, {2, a, 3}});
    Eliminated const result = eliminate(FailuresDivergencesModel::instance(), input);
    ASSERT_EQ(result.table->state_count(), 2u);
    ASSERT_EQ(result.table->transition_count(), 1u);
    EXPECT_EQ(result.table->transitions()[0].event, a);
    EXPECT_EQ(result.related, (std::vector<std::vector<unsigned int>>{{0}, {3}}));
}

// Of two a-targets where one reaches the other by tau, only the one that
// reaches the other is kept, whichever number is smaller.
TEST(Diamond, KeepsOnlyTargetsThatNoOtherTargetReaches)
{
    struct Case {
        char const* name;
        boost::intrusive_ptr<MutableEnumeratedMachine> machine;
        unsigned int kept;
    };
    // In the first case both 1 and 2 are a-targets, and 1 can move to 2 by tau. Keeping 1 loses
    // nothing, since b is still reachable through it. The second case swaps the numbers, so a rule
    // that simply took the smaller target would fail it.
    Case const cases[] = {
        {"lower reaches higher", finalised({{0, a, 1}, {0, a, 2}, {1, TAU, 2}, {2, b, 3}}), 1},
        {"higher reaches lower", finalised({{0, a, 1}, {0, a, 2}, {2, TAU, 1}, {1, b, 3}}), 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Eliminated const result = eliminate(TracesModel::instance(), c.machine);
        auto const targets = result.table->enumerated_afters(result.table->enumerated_root_node(), a);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(result.related[*targets.begin()], std::vector<unsigned int>{c.kept});
    }
}

// In failures-divergences a divergent closure is marked when the input has
// marks and gets a tau self-loop otherwise; the other models ignore it.
TEST(Diamond, DivergenceBecomesAMarkOrATauSelfLoop)
{
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> marked(new EnumeratedMachineWithDivergences());
    for (unsigned int s = 0; s < 3; ++s)
        marked->create_node();
    marked->add_transition(0, TAU, 1);
    marked->add_transition(1, a, 2);
    marked->add_min_acceptances(0, {});
    marked->add_min_acceptances(1, {shared_set({a})});
    marked->add_min_acceptances(2, {shared_set({})});
    // The mark sits on state 1, not on the root. The result's root can carry it only if divergence
    // is collected over everything the root reaches by tau.
    marked->mark_as_divergent(1);
    marked->finalise();
    auto cycling = finalised({{0, TAU, 1}, {1, TAU, 0}, {1, a, 2}});
    for (MachinePtr input : {MachinePtr(marked), MachinePtr(cycling)}) {
        bool const has_marks = input == MachinePtr(marked);
        SCOPED_TRACE(has_marks ? "marked input" : "tau cycle");
        Eliminated const result = eliminate(FailuresDivergencesModel::instance(), input);
        auto* table = result.table;
        unsigned int const root = table->enumerated_root_node();
        ASSERT_EQ(table->state_count(), 2u);
        EXPECT_EQ(table->enumerated_is_explicitly_divergent(root), has_marks);
        // Together with the line above, this demands exactly one form of divergence: a mark and no
        // loop, or a loop and no mark.
        EXPECT_EQ(table->enumerated_afters(root, TAU).count(root), has_marks ? 0u : 1u);
        EXPECT_TRUE(table->enumerated_minimal_acceptances(root).empty());
        for (SemanticModel const* model : {static_cast<SemanticModel const*>(&TracesModel::instance()),
                                           static_cast<SemanticModel const*>(&FailuresModel::instance())}) {
            Eliminated const other = eliminate(*model, input);
            EXPECT_FALSE(other.table->has_divergence_markings());
            EXPECT_TRUE(other.table->enumerated_afters(other.table->enumerated_root_node(), TAU).empty());
        }
    }
}

TEST(Diamond, ReportsTheResultSize)
{
    RecordedTasks tasks;
    // The tau steps join 1 to 0 and 3 to 2, so the states left stand for 0, 2 and 4, the three of
    // the final status line.
    auto input = finalised({{0, TAU, 1}, {1, a, 2}, {2, TAU, 3}, {3, b, 4}});
    std::unique_ptr<Operator> diamond =
        Diamond::Factory(false).create_operator(TracesModel::instance(), input, IntNode(0));
    diamond->set_machine_name("P");
    ASSERT_NE(diamond->apply(false, false, nullptr), nullptr);
    auto const records = tasks.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Diamond eliminating P");
    EXPECT_EQ(records[0].status_lines.back(), "Diamond elimination complete: 3 states");
}

// Factoring first: the node map leads through the factoring to the input,
// each result state to the tau component of the input state it stands for.
TEST(Diamond, NodeMapsOfTheFactoringFactoryLeadBackToTheInput)
{
    auto input = finalised({{0, TAU, 1}, {1, TAU, 0}, {1, a, 2}, {2, TAU, 3}, {3, TAU, 2}, {3, b, 4}});
    Eliminated const result = eliminate(FailuresDivergencesModel::instance(), input, true);
    ASSERT_EQ(result.table->state_count(), 3u);
    // The order of input states within one list is not relied on, so each is sorted before
    // comparing. The order of the lists does count, as it is the numbering of the result states.
    std::vector<std::vector<unsigned int>> related = result.related;
    for (auto& list : related)
        std::sort(list.begin(), list.end());
    EXPECT_EQ(related, (std::vector<std::vector<unsigned int>>{{0, 1}, {2, 3}, {4}}));
    auto const& wrapped = dynamic_cast<WrappedNodeMapMachine const&>(*result.machine);
    EXPECT_EQ(wrapped.original_machine(), MachinePtr(input));
    // Without node maps there is nothing to compose.
    std::unique_ptr<Operator> plain =
        Diamond::Factory(true).create_operator(TracesModel::instance(), input, IntNode(0));
    MachinePtr unmapped = plain->apply(false, true, nullptr);
    ASSERT_NE(unmapped, nullptr);
    EXPECT_EQ(plain->computed_node_relation(), nullptr);
}

// On random machines with and without labels (consistent ones, see
// consistent_labelled_machine), in every model, with and
// without factoring: the input's normal form, each result state standing for
// one input state, and no tau but the self-loops of divergence.
TEST(Diamond, KeepsTheNormalFormOfRandomMachines)
{
    std::mt19937 random(106);
    for (unsigned int round = 0; round < random_cases(300, 75); ++round) {
        MachinePtr input = random_compression_input(random, round);
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            for (bool factor_first : {false, true}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", model " + std::to_string(static_cast<int>(kind)) +
                             (factor_first ? ", factored" : ""));
                SemanticModel const& model = SemanticModel::from_kind(kind);
                Eliminated const result = eliminate(model, input, factor_first);
                expect_same_normal_form(model, input, result.machine);
                for (unsigned int n = 0; n < result.table->state_count(); ++n) {
                    // After factoring, a result state may stand for a whole tau component, such as
                    // {0, 1} in the test above, so a single related state is demanded only without
                    // it.
                    if (!factor_first) {
                        EXPECT_EQ(result.related[n].size(), 1u);
                    }
                    // The loop body does not run for a state without tau, so only a tau that leads
                    // to another state fails.
                    for (unsigned int target : result.table->enumerated_afters(n, TAU))
                        EXPECT_EQ(target, n);
                }
            }
        }
    }
}

// The input has just two states, so even a very short run must notice the cancellation.
TEST(Diamond, CancelledRunReturnsNull)
{
    Canceller canceller;
    canceller.cancel();
    std::unique_ptr<Operator> diamond =
        Diamond::Factory(true).create_operator(TracesModel::instance(), finalised({{0, TAU, 1}}), IntNode(0));
    EXPECT_EQ(diamond->apply(true, true, &canceller), nullptr);
}

} // namespace
} // namespace Corvane::Testing
