#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lts/operators/enumerate.h"
#include "lts/semantic_model.h"
#include "operator_fixtures.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

using Transitions = std::set<EnumeratedMachine::Transition>;

// Plain depth-first numbering of the reachable states: the order the
// enumeration promises (last found, first expanded; successors numbered in
// event, then target order).
struct ReferenceEnumeration {
    std::vector<unsigned int> input_state; // by enumerated number
    Transitions transitions;
};

ReferenceEnumeration reference_enumeration(TabularEnumeratedMachine const& input, unsigned int root)
{
    ReferenceEnumeration reference;
    std::map<unsigned int, unsigned int> number{{root, 0}};
    reference.input_state.push_back(root);
    std::vector<unsigned int> stack{root};
    while (!stack.empty()) {
        unsigned int const s = stack.back();
        stack.pop_back();
        auto const& offsets = input.state_offsets();
        for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i) {
            auto const [event, target] = input.transitions()[i];
            auto [place, added] = number.emplace(target, static_cast<unsigned int>(reference.input_state.size()));
            if (added) {
                reference.input_state.push_back(target);
                stack.push_back(target);
            }
            reference.transitions.insert({number.at(s), event, place->second});
        }
    }
    return reference;
}

Transitions transitions_of(TabularEnumeratedMachine const& machine)
{
    Transitions transitions;
    for (unsigned int s = 0; s < machine.state_count(); ++s)
        for (unsigned int i = machine.state_offsets()[s]; i < machine.state_offsets()[s + 1]; ++i)
            transitions.insert({s, machine.transitions()[i].event, machine.transitions()[i].target});
    return transitions;
}

std::set<BitSet> acceptance_sets(std::vector<boost::shared_ptr<BitSet>> const& list)
{
    std::set<BitSet> sets;
    for (auto const& set : list)
        sets.insert(*set);
    return sets;
}

boost::intrusive_ptr<TabularEnumeratedMachine> enumerate(SemanticModel const& model, MachinePtr const& machine,
                                                         Node const& root, Canceller* canceller = nullptr)
{
    Enumerate enumerate(model, machine, root);
    MachinePtr result = enumerate.apply(false, false, canceller);
    if (result == nullptr)
        return nullptr;
    EXPECT_EQ(enumerate.visited_states(), result->view_as_tabular_enumerated_machine()->state_count());
    return result->view_as_tabular_enumerated_machine();
}

// The output is the reference's, state for state, with the labels the model keeps.
void expect_matches_reference(TabularEnumeratedMachine const& output, ReferenceEnumeration const& reference,
                              EnumeratedMachine const& input, SemanticModel::Kind kind)
{
    ASSERT_EQ(output.state_count(), reference.input_state.size());
    EXPECT_EQ(output.enumerated_root_node(), 0u);
    EXPECT_EQ(transitions_of(output), reference.transitions);
    EXPECT_EQ(output.initials_are_min_acceptances(), kind == SemanticModel::Kind::traces);
    EXPECT_EQ(output.has_divergence_markings(), kind == SemanticModel::Kind::failures_divergences);
    if (kind == SemanticModel::Kind::traces)
        return;
    for (unsigned int s = 0; s < output.state_count(); ++s) {
        unsigned int const original = reference.input_state[s];
        EXPECT_EQ(acceptance_sets(output.enumerated_minimal_acceptances(s)),
                  acceptance_sets(input.enumerated_minimal_acceptances(original)));
        if (kind == SemanticModel::Kind::failures_divergences) {
            EXPECT_EQ(output.enumerated_is_explicitly_divergent(s), input.enumerated_is_explicitly_divergent(original));
        }
    }
}

// Each model keeps what it needs: traces none of the labels, failures the
// acceptances, failures-divergences the divergence marks as well. Some
// machines have hundreds of states, so that the marks of the states numbered
// span many words; the last ones have states of up to twenty successors, on
// either side of the few whose ids a state's record keeps itself (eight or
// ten, as the model's labels leave room).
TEST(Enumerate, MatchesDepthFirstReferenceWithTheLabelsEachModelNeeds)
{
    struct Rounds {
        int count;
        unsigned int most_states;
        unsigned int most_events;
        unsigned int most_successors;
    };
    Rounds const table[] = {{300, 25, 4, 3}, {30, 500, 4, 3}, {40, 30, 9, 20}};
    std::mt19937 random(25);
    int round = 0;
    for (Rounds const& rounds : table) {
        for (int r = 0; r < rounds.count; ++r, ++round) {
            RandomShape const shape{1 + static_cast<unsigned int>(random() % rounds.most_states),
                                    1 + static_cast<unsigned int>(random() % rounds.most_events),
                                    rounds.most_successors};
            auto input = random_labelled_machine(random, shape);
            unsigned int const root = static_cast<unsigned int>(random() % shape.states);
            ReferenceEnumeration const reference = reference_enumeration(*input, root);
            for (auto kind : {SemanticModel::Kind::traces, SemanticModel::Kind::failures,
                              SemanticModel::Kind::failures_divergences}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", model " + std::to_string(static_cast<int>(kind)));
                auto output = enumerate(SemanticModel::from_kind(kind), input, IntNode(root));
                ASSERT_NE(output, nullptr);
                expect_matches_reference(*output, reference, *input, kind);
            }
        }
    }
}

// Inputs of thousands of states, so that helpers expand states beside the
// thread that numbers them: with one worker or four, the enumeration is the
// reference's and reports the same status lines. The nodes of the random
// explicit machines pack into one word, those of the product into two.
TEST(Enumerate, HelpersChangeNeitherTheNumberingNorTheLabelsNorTheStatusLines)
{
    std::mt19937 random(94);
    for (int round = 0; round < 3; ++round) {
        RandomShape const shape{3000 + static_cast<unsigned int>(random() % 3000), 3, 3};
        auto input = random_labelled_machine(random, shape);
        unsigned int const root = static_cast<unsigned int>(random() % shape.states);
        ReferenceEnumeration const reference = reference_enumeration(*input, root);
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            std::vector<std::string> first_lines;
            for (unsigned int workers : {1u, 4u}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", model " + std::to_string(static_cast<int>(kind)) +
                             ", " + std::to_string(workers) + " workers");
                WorkerCount const setting(workers);
                RecordedTasks tasks;
                auto output = enumerate(SemanticModel::from_kind(kind), input, IntNode(root));
                ASSERT_NE(output, nullptr);
                expect_matches_reference(*output, reference, *input, kind);
                auto const lines = tasks.records().at(0).status_lines;
                if (workers == 1)
                    first_lines = lines;
                else
                    EXPECT_EQ(lines, first_lines);
            }
        }
    }
    HighLevelMachinePtr product = independent_toggles(13, 60);
    ASSERT_GT(product->node_packer().used_array_sizes().back(), 8u);
    Transitions first_transitions;
    std::vector<std::string> first_lines;
    for (unsigned int workers : {1u, 4u}) {
        WorkerCount const setting(workers);
        RecordedTasks tasks;
        auto output = enumerate(TracesModel::instance(), product, *product->root_node());
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->state_count(), 1u << 13);
        auto const lines = tasks.records().at(0).status_lines;
        if (workers == 1) {
            first_transitions = transitions_of(*output);
            first_lines = lines;
        } else {
            EXPECT_EQ(transitions_of(*output), first_transitions);
            EXPECT_EQ(lines, first_lines);
        }
    }
}

// A successor list longer than the maps lists are cut from (a huge page, at
// two words a successor) has room of its own; the states expanded before and
// after it keep theirs. The long state is not its thread's first expansion,
// whose list has room of its own anyway.
TEST(Enumerate, StateWithMoreSuccessorsThanAListMapHolds)
{
    constexpr unsigned int successors = 270000;
    boost::intrusive_ptr<MutableEnumeratedMachine> input(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < successors + 4; ++s)
        input->create_node();
    input->add_transition(0, a, 1);
    input->add_transition(1, a, 2);
    for (unsigned int s = 0; s < successors; ++s)
        input->add_transition(2, a + s % 3, 3 + s);
    input->add_transition(3, b, successors + 3);
    input->add_transition(successors + 3, b, 0);
    input->finalise();
    WorkerCount const setting(1);
    auto output = enumerate(TracesModel::instance(), input, IntNode(0));
    ASSERT_NE(output, nullptr);
    expect_matches_reference(*output, reference_enumeration(*input, 0), *input, SemanticModel::Kind::traces);
}

TEST(Enumerate, OneStateGivesOneStateAndNoTransitions)
{
    auto output = enumerate(TracesModel::instance(), finalised({}), IntNode(0));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->state_count(), 1u);
    EXPECT_EQ(output->transition_count(), 0u);
}

// Without divergence marks on the input, failures-divergences keeps only the acceptances.
TEST(Enumerate, UnmarkedInputGivesAcceptancesWithoutDivergenceMarks)
{
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> input(
        new EnumeratedMachineWithAcceptances({std::vector<EnumeratedMachine::Transition>{{0, a, 1}},
                                              EnumeratedMachineWithAcceptances::AcceptanceSets{0, {{a}}},
                                              EnumeratedMachineWithAcceptances::AcceptanceSets{1, {{}}}}));
    input->finalise();
    auto output = enumerate(FailuresDivergencesModel::instance(), input, IntNode(0));
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->has_divergence_markings());
    EXPECT_FALSE(output->initials_are_min_acceptances());
}

// A high-level product of independent toggles; the status line shows every
// 10000 expanded states, then the final counts.
TEST(Enumerate, ProductOfIndependentLeavesHasTwoToTheNStatesAndReportsProgress)
{
    for (unsigned int leaves : {1u, 5u, 14u}) {
        SCOPED_TRACE(leaves);
        RecordedTasks tasks;
        HighLevelMachinePtr product = independent_toggles(leaves);
        auto output = enumerate(TracesModel::instance(), product, *product->root_node());
        ASSERT_NE(output, nullptr);
        unsigned int const states = 1u << leaves;
        EXPECT_EQ(output->state_count(), states);
        EXPECT_EQ(output->transition_count(), leaves * states);
        auto records = tasks.records();
        ASSERT_EQ(records.size(), 1u);
        std::vector<std::string> expected;
        if (leaves == 14)
            expected.push_back(records[0].status_lines.at(0));
        expected.push_back("Enumerated to " + std::to_string(states) + " states and " +
                           std::to_string(leaves * states) + " transitions");
        EXPECT_EQ(records[0].status_lines, expected);
        if (leaves == 14) {
            EXPECT_EQ(expected[0], "Constructed 16384 states and 140000 transitions");
        }
    }
}

// Fourteen toggles, the first moved by two, three, four or twenty-one rules
// alike: every state finds its first transition again, once or more, between
// others (15 and 16 successors, compared pair by pair, a triple among them;
// 17 and 34, sorted). The machine is that of the toggles with one rule each,
// numbering included, with one or four workers, and the status line counts
// transitions as found, repeats included.
TEST(Enumerate, TransitionsFoundTwiceAreKeptOnce)
{
    constexpr unsigned int leaves = 14;
    HighLevelMachinePtr plain = independent_toggles(leaves);
    auto const expected = enumerate(TracesModel::instance(), plain, *plain->root_node());
    ASSERT_NE(expected, nullptr);
    for (unsigned int repeats : {1u, 2u, 3u, 20u}) {
        MachineList components;
        std::vector<std::uint32_t> indices;
        std::vector<HLM::UnCompiledRule> rules;
        for (unsigned int i = 0; i < leaves; ++i) {
            components.push_back(finalised({{0, 2 + i, 1}, {1, 2 + i, 0}}));
            indices.push_back(i);
            rules.push_back(uncompiled_rule(2 + i, 0, {{i, 2 + i}}));
            if (i == 2)
                rules.insert(rules.end(), repeats, uncompiled_rule(2, 0, {{0, 2}}));
        }
        HighLevelMachinePtr repeating = high_level(components, {uncompiled_format(indices, rules)});
        repeating->compile(nullptr, nullptr);
        for (unsigned int workers : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(repeats) + " repeats, " + std::to_string(workers) + " workers");
            WorkerCount const setting(workers);
            RecordedTasks tasks;
            auto output = enumerate(TracesModel::instance(), repeating, *repeating->root_node());
            ASSERT_NE(output, nullptr);
            EXPECT_EQ(output->state_count(), 1u << leaves);
            EXPECT_EQ(transitions_of(*output), transitions_of(*expected));
            std::vector<std::string> const lines{
                "Constructed 16384 states and " + std::to_string(10000 * (leaves + repeats)) + " transitions",
                "Enumerated to 16384 states and 229376 transitions"};
            EXPECT_EQ(tasks.records().at(0).status_lines, lines);
        }
    }
}

// The canceller is polled every 10000 states: a cancelled exploration of a
// bigger machine stops and yields nothing.
TEST(Enumerate, CancelledLargeRunReturnsNull)
{
    Canceller canceller;
    canceller.cancel();
    HighLevelMachinePtr product = independent_toggles(15);
    Enumerate enumerate(TracesModel::instance(), product, *product->root_node());
    EXPECT_EQ(enumerate.execute(false, &canceller), nullptr);
}

} // namespace
} // namespace Corvane::Testing
