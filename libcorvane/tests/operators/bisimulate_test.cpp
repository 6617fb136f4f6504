#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression_reference.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/bisimulate.h"
#include "operator_fixtures.h"

namespace Corvane::Testing {
namespace {

MachinePtr strongly_bisimulate(SemanticModel const& model, MachinePtr const& input)
{
    return StrongBisimulate(model, input, *input->root_node()).apply(false, false, nullptr);
}

// The quotient against the coarsest bisimulation of input and quotient
// together: every state of each is bisimilar to a state of the other, and the
// roots to each other.
TEST(StrongBisimulate, QuotientIsBisimilarToTheInputOnRandomMachines)
{
    std::mt19937 random(104);
    for (int round = 0; round < 500; ++round) {
        RandomShape const shape{1 + static_cast<unsigned int>(random() % 30),
                                1 + static_cast<unsigned int>(random() % 4), 2};
        auto input = random_labelled_machine(random, shape);
        PlainMachine const original = plain(*input, shape.states);
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", model " + std::to_string(static_cast<int>(kind)));
            SemanticModel const& model = SemanticModel::from_kind(kind);
            StrongBisimulate bisimulate(model, input, IntNode(0));
            MachinePtr result = bisimulate.apply(true, true, nullptr);
            ASSERT_NE(result, nullptr);
            auto* quotient = result->view_as_tabular_enumerated_machine();
            auto const& node_map =
                dynamic_cast<InterMachineEnumeratedNodeRelation const&>(*bisimulate.computed_node_relation());
            ASSERT_LE(quotient->state_count(), shape.states);
            PlainMachine const reduced = plain(*quotient, quotient->state_count());
            auto const classes = coarsest_bisimulation(original, reduced, model);
            std::set<unsigned int> original_classes(classes.begin(), classes.begin() + shape.states);
            std::set<unsigned int> reduced_classes(classes.begin() + shape.states, classes.end());
            EXPECT_EQ(original_classes, reduced_classes);
            EXPECT_EQ(classes[original.root], classes[shape.states + reduced.root]);
            // The node map is the relation: each input state in exactly one class, bisimilar to it.
            std::vector<unsigned int> times_related(shape.states, 0);
            for (unsigned int k = 0; k < quotient->state_count(); ++k)
                for (unsigned int s : node_map.enumerated_all_related_to(k)) {
                    ++times_related[s];
                    EXPECT_EQ(classes[s], classes[shape.states + k]) << "state " << s << " class " << k;
                }
            EXPECT_EQ(times_related, std::vector<unsigned int>(shape.states, 1));
        }
    }
}

TEST(StrongBisimulate, DistinctStatesStayApartAndOnlyTheFinalLineIsShown)
{
    RecordedTasks tasks;
    auto input = finalised({{0, a, 1}, {1, b, 2}, {2, c, 3}, {3, a, 4}, {3, b, 4}});
    StrongBisimulate bisimulate(TracesModel::instance(), input, IntNode(0));
    MachinePtr result = bisimulate.apply(false, false, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->view_as_tabular_enumerated_machine()->state_count(), 5u);
    EXPECT_TRUE(bisimulate.paths_are_one_one());
    auto records = tasks.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].status_lines, (std::vector<std::string>{"Reduced 5 states to 5 equivalence classes"}));
}

// A tau self-loop is a transition like any other; equal states do merge.
TEST(StrongBisimulate, TauSelfLoopKeepsStatesApart)
{
    auto input = finalised({{0, a, 1}, {0, b, 2}, {1, TAU, 1}, {1, c, 3}, {2, c, 3}, {0, c, 4}, {4, c, 3}});
    MachinePtr result = strongly_bisimulate(TracesModel::instance(), input);
    // 2 and 4 merge; 1 (with its loop) stays apart.
    EXPECT_EQ(result->view_as_tabular_enumerated_machine()->state_count(), 4u);
}

} // namespace
} // namespace Corvane::Testing
