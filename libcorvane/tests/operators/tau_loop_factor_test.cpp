/*
 * Runs TauLoopFactor on small machines and compares its output with answers worked out
 * independently. The random test takes components from Boost.Graph, and divergence and acceptances
 * from the reference helpers, then compares them with the output state by state. The link between
 * the two sides is the operator's node relation, which factor() turns round into a map from input
 * state to output state. The remaining tests fix hand-worked shapes, the progress report, very
 * long tau chains and cancellation.
 */
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>
#include <gtest/gtest.h>

#include "compression_reference.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/tau_loop_factor.h"
#include "operator_fixtures.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

// The strongly connected components of the tau transitions, by Boost.Graph.
std::vector<int> tau_components(PlainMachine const& machine)
{
    auto const n = static_cast<unsigned int>(machine.transitions.size());
    // All n vertices exist before an edge is added, so a state without tau transitions still gets
    // a component of its own.
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS> graph(n);
    for (unsigned int s = 0; s < n; ++s)
        for (auto [event, target] : machine.transitions[s])
            if (event == TAU)
                boost::add_edge(s, target, graph);
    // The component numbers are Boost's own and need not match the operator's, so callers may only
    // compare them for equality.
    std::vector<int> component(n);
    boost::strong_components(graph, component.data());
    return component;
}

// The output machine together with the inverse of its node relation, which lets the tests ask
// where an input state went.
struct Factored {
    MachinePtr machine;
    std::vector<unsigned int> component_of; // output state of each input state
};

// Runs the operator and inverts its relation, which lists the input states behind each output
// state. The count passed in must cover every input state, since the related states index
// component_of without a bounds check.
Factored factor(SemanticModel const& model, MachinePtr const& input, unsigned int states)
{
    TauLoopFactor factoring(model, input, IntNode(0));
    MachinePtr result = factoring.apply(true, true, nullptr);
    EXPECT_NE(result, nullptr);
    // The cast is to a reference, so a relation of another type throws std::bad_cast and fails the
    // test here.
    auto const& node_map = dynamic_cast<InterMachineEnumeratedNodeRelation const&>(*factoring.computed_node_relation());
    // INVALID_STATE stands for "not yet assigned". The loop below relies on it to notice an input
    // state listed under two output states.
    std::vector<unsigned int> component_of(states, TauLoopFactor::INVALID_STATE);
    for (unsigned int k = 0; k < node_map.derived_count(); ++k) {
        auto const& related = node_map.enumerated_all_related_to(k);
        // The input states behind an output state must come in ascending order, which is part of
        // what the relation is held to.
        EXPECT_TRUE(std::is_sorted(related.begin(), related.end()));
        for (unsigned int s : related) {
            EXPECT_EQ(component_of[s], TauLoopFactor::INVALID_STATE) << "state " << s << " in two components";
            component_of[s] = k;
        }
    }
    return {result, component_of};
}

// Against Boost's components on random machines with and without labels, in
// every model: one output state per component, the transitions between
// components, no tau inside one, components numbered after those they reach
// by tau, divergence of every state that reaches a cycle or a marked state,
// and the minimised acceptances of the states of each non-divergent component.
TEST(TauLoopFactor, CollapsesTheTauComponentsOfRandomMachines)
{
    // The fixed seed makes a failing round repeat exactly on the next run.
    std::mt19937 random(107);
    for (int round = 0; round < 400; ++round) {
        // The 1 + keeps the state count between 1 and 25, so even the smallest machine has a state
        // to serve as root.
        RandomShape const shape{1 + static_cast<unsigned int>(random() % 25),
                                1 + static_cast<unsigned int>(random() % 3), 3};
        // Even rounds use a labelled machine and odd rounds a plain one, so each kind gets 200 of
        // the 400 rounds.
        MachinePtr input = round % 2 == 0 ? MachinePtr(random_labelled_machine(random, shape)) :
                                            MachinePtr(random_plain_machine(random, shape));
        // The reference copy and Boost's components depend on the input alone, so they are
        // computed once and serve all three models.
        PlainMachine const original = plain(*input->view_as_enumerated_machine(), shape.states);
        std::vector<int> const components = tau_components(original);
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", model " + std::to_string(static_cast<int>(kind)));
            Factored const factored = factor(SemanticModel::from_kind(kind), input, shape.states);
            auto* output = factored.machine->view_as_tabular_enumerated_machine();
            auto const& k = factored.component_of;
            // Only the grouping is compared, pair by pair, because the numberings differ: Boost's
            // 5 5 2 agrees with the operator's 0 0 1. It is an ASSERT because the checks below use
            // k as the true partition.
            for (unsigned int s = 0; s < shape.states; ++s)
                for (unsigned int t = 0; t < shape.states; ++t)
                    ASSERT_EQ(components[s] == components[t], k[s] == k[t]) << s << " " << t;
            // Output numbers start at 0, so the largest one in use plus one must be the state
            // count. An output state beyond those the input maps to would break this.
            ASSERT_EQ(output->state_count(), 1 + *std::max_element(k.begin(), k.end()));
            EXPECT_EQ(output->enumerated_root_node(), k[original.root]);

            // The expected transitions are the input's with both ends mapped through k. A tau
            // within a component disappears, while a visible event within one stays as a
            // self-loop: 0 -tau-> 1 -tau-> 0 with 1 -a-> 0 becomes one state with a to itself.
            // Being sets, both sides ignore order and duplicates.
            std::set<std::tuple<unsigned int, unsigned int, unsigned int>> expected;
            for (unsigned int s = 0; s < shape.states; ++s)
                for (auto [event, target] : original.transitions[s])
                    if (event != TAU || k[s] != k[target])
                        expected.emplace(k[s], event, k[target]);
            std::set<std::tuple<unsigned int, unsigned int, unsigned int>> actual;
            PlainMachine const result = plain(*output, output->state_count());
            for (unsigned int n = 0; n < output->state_count(); ++n)
                for (auto [event, target] : result.transitions[n]) {
                    actual.emplace(n, event, target);
                    if (event == TAU) {
                        // Strictly less also rules out a tau self-loop. Since each tau leads to a
                        // smaller number, the output's taus cannot form a cycle.
                        EXPECT_LT(target, n) << "tau from " << n;
                    }
                }
            EXPECT_EQ(actual, expected);

            // The model decides what the output carries: traces has neither annotation, failures
            // has acceptances only, and failures-divergences has both.
            bool const divergences = kind == SemanticModel::Kind::failures_divergences;
            bool const acceptances = kind != SemanticModel::Kind::traces;
            EXPECT_EQ(output->has_divergence_markings(), divergences);
            EXPECT_EQ(!output->initials_are_min_acceptances(), acceptances);
            std::vector<bool> const divergent = tau_divergent_states(original);
            // The loop goes over input states, not output states, so a component is checked once
            // for each member. Its single output state therefore has to agree with what every
            // member implies.
            for (unsigned int s = 0; s < shape.states; ++s) {
                bool reaches_divergence = false;
                // Divergence has two sources: a tau cycle found in the graph, and a mark already
                // set on an input state. Reaching either by tau is enough.
                for (unsigned int t : tau_closure(original, {s}))
                    reaches_divergence = reaches_divergence || divergent[t] || original.divergent[t];
                if (divergences) {
                    EXPECT_EQ(output->enumerated_is_explicitly_divergent(k[s]), reaches_divergence) << "state " << s;
                }
                if (!acceptances)
                    continue;
                std::vector<unsigned int> members;
                for (unsigned int t = 0; t < shape.states; ++t)
                    if (k[t] == k[s])
                        members.push_back(t);
                // A component that reaches divergence must have no acceptances, and this holds in
                // the failures model too, where the output has no divergence marking to show why.
                // Otherwise the acceptances of all members are taken together.
                std::set<BitSet> const wanted =
                    reaches_divergence ? std::set<BitSet>() : set_acceptances(original, members);
                EXPECT_EQ(result.acceptances[k[s]], wanted) << "state " << s;
            }
        }
    }
}

TEST(TauLoopFactor, SmallCases)
{
    // The length of divergent doubles as the number of input states, so it needs one entry per
    // input state. The field states is the expected number of output states.
    struct Case {
        char const* name;
        boost::intrusive_ptr<MutableEnumeratedMachine> machine;
        unsigned int states;
        std::vector<bool> divergent; // by input state
    };
    // In the third case nothing collapses, because the only cycle is the self-loop on 0. States 1
    // and 2 are divergent since their taus lead to 0, while 3 is reached from 2 by a alone and
    // stays clear.
    Case const cases[] = {
        {"tau cycle of three", finalised({{0, TAU, 1}, {1, TAU, 2}, {2, TAU, 0}}), 1, {true, true, true}},
        {"self-loop", finalised({{0, TAU, 0}, {0, a, 1}}), 2, {true, false}},
        // The divergent state is completed first, in an earlier search.
        {"tau into an earlier divergent state",
         finalised({{0, TAU, 0}, {1, TAU, 0}, {2, TAU, 1}, {2, a, 3}}),
         4,
         {true, true, true, false}},
        {"taus to stable states only", finalised({{0, TAU, 1}, {0, TAU, 2}, {1, a, 2}}), 3, {false, false, false}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int const states = static_cast<unsigned int>(c.divergent.size());
        Factored const factored = factor(FailuresDivergencesModel::instance(), c.machine, states);
        auto* output = factored.machine->view_as_tabular_enumerated_machine();
        ASSERT_EQ(output->state_count(), c.states);
        for (unsigned int s = 0; s < states; ++s) {
            EXPECT_EQ(output->enumerated_is_explicitly_divergent(factored.component_of[s]), c.divergent[s]) << s;
            // In this model a divergent state must hold no acceptances at all, not even an empty
            // one.
            if (c.divergent[s]) {
                EXPECT_TRUE(output->enumerated_minimal_acceptances(factored.component_of[s]).empty());
            }
        }
    }
}

// Ten states in four components: {0,1,2}, {3,4}, {5..8} and {9}.
TEST(TauLoopFactor, ReportsTheReduction)
{
    // Created before the operator runs so that it can record the task that apply reports.
    RecordedTasks tasks;
    // The taus 0-1-2-0, 3-4-3 and 5-6-7-8-5 close the three cycles. The tau from 4 to 5 joins two
    // of them in one direction only, so they stay apart, and 9 is reached by b alone.
    auto input = finalised({{0, TAU, 1},
                            {1, TAU, 2},
                            {2, TAU, 0},
                            {2, a, 3},
                            {3, TAU, 4},
                            {4, TAU, 3},
                            {4, TAU, 5},
                            {5, TAU, 6},
                            {6, TAU, 7},
                            {7, TAU, 8},
                            {8, TAU, 5},
                            {8, b, 9}});
    TauLoopFactor factoring(TracesModel::instance(), input, IntNode(0));
    factoring.set_machine_name("P");
    MachinePtr result = factoring.apply(false, true, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->view_as_tabular_enumerated_machine()->state_count(), 4u);
    auto const records = tasks.records();
    // ASSERT rather than EXPECT, since the lines below index the first record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Tau loop factoring P");
    EXPECT_EQ(records[0].status_lines.back(), "Reduced 10 states to 4 states");
}

// A million states on one tau path, closed into a cycle or left open: the
// search keeps its stack on the heap.
TEST(TauLoopFactor, LongTauChainsNeedNoCallStack)
{
    // A search that recursed once per state would need a million nested calls on this path.
    unsigned int const length = 1000000;
    for (bool closed : {false, true}) {
        boost::intrusive_ptr<MutableEnumeratedMachine> chain(new MutableEnumeratedMachine());
        for (unsigned int s = 0; s < length; ++s)
            chain->create_node();
        // Stops one short of the end, giving length - 1 taus and leaving the last state without
        // one. The closing tau below is then the only difference between the two shapes.
        for (unsigned int s = 0; s + 1 < length; ++s)
            chain->add_transition(s, TAU, s + 1);
        if (closed)
            chain->add_transition(length - 1, TAU, 0);
        chain->finalise();
        MachinePtr result =
            TauLoopFactor(FailuresDivergencesModel::instance(), chain, IntNode(0)).apply(false, false, nullptr);
        ASSERT_NE(result, nullptr);
        auto* output = result->view_as_tabular_enumerated_machine();
        // The open path has no cycle, so all million states survive and the root does not diverge.
        // Closing it makes a single component, hence one divergent state.
        EXPECT_EQ(output->state_count(), closed ? 1u : length);
        EXPECT_EQ(output->enumerated_is_explicitly_divergent(output->enumerated_root_node()), closed);
    }
}

TEST(TauLoopFactor, CancelledRunReturnsNull)
{
    Canceller canceller;
    // Cancelled before apply is called, so the outcome does not depend on timing. The caller must
    // see null, not a partly built machine.
    canceller.cancel();
    TauLoopFactor factoring(TracesModel::instance(), finalised({{0, TAU, 1}, {1, TAU, 0}}), IntNode(0));
    EXPECT_EQ(factoring.apply(true, true, &canceller), nullptr);
}

} // namespace
} // namespace Corvane::Testing
