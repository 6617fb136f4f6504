/*
 * Checks the Determinism operator against an independent computation of the same answer. Random
 * machines go both through the operator and through a plain reference that makes the same fixed
 * choices, and the two results, flattened to one value type, must agree exactly, state numbers and
 * transition order included. A second check leaves the reference aside and holds the result to the
 * subset construction of the input. Hand-made machines then pin down single choices, and a long
 * chain covers status lines, wrapping and cancellation.
 */
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compression_reference.h"
#include "lts/operators/determinism.h"
#include "operator_fixtures.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

// A determinised machine as plain data: per state its transitions in order and its acceptances.
struct Determinised {
    std::vector<std::vector<std::pair<unsigned int, unsigned int>>> transitions;
    // In a determinised result an empty list marks the state that diverging chases lead to, while
    // a list holding one empty set belongs to a stable state that offers nothing. Comparisons
    // depend on this difference.
    std::vector<std::vector<BitSet>> acceptances;
    unsigned int root = 0;
};

// Copies the acceptance sets out of their pointers, so the comparison works on values and not on
// set identity. The count must not exceed the machine's states, as each number below it is looked
// up.
Determinised read(EnumeratedMachine const& machine, unsigned int states)
{
    Determinised result;
    result.root = machine.enumerated_root_node();
    PlainMachine const table = plain(machine, states);
    result.transitions = table.transitions;
    for (unsigned int s = 0; s < states; ++s) {
        result.acceptances.emplace_back();
        for (auto const& set : machine.enumerated_minimal_acceptances(s))
            result.acceptances.back().push_back(*set);
    }
    return result;
}

// The fixed choices written out plainly: first taus followed with a list of
// visited states, the first acceptance kept, the first transition per event
// kept, states numbered as they are met with the last met expanded first.
Determinised reference_determinisation(EnumeratedMachine const& input)
{
    constexpr unsigned int cycle = 0xFFFFFFFFu;
    // Follows the first tau from s until a state without tau is reached, and returns that state,
    // or the cycle marker once a state comes round again. With 0 -tau-> 1 -tau-> 0 the list grows
    // to 0, 1, then 0 is found in it. The initials are tested before the first target is
    // dereferenced, so there is one to take.
    auto chase = [&](unsigned int s) {
        std::vector<unsigned int> seen;
        for (;;) {
            for (unsigned int t : seen)
                if (t == s)
                    return cycle;
            seen.push_back(s);
            auto const initials = input.enumerated_initials(s);
            if (!initials.member(TAU))
                return s;
            s = *input.enumerated_afters(s, TAU).begin();
        }
    };
    Determinised result;
    std::map<unsigned int, unsigned int> image;
    std::vector<unsigned int> stack;
    unsigned int divergence = cycle;
    auto new_state = [&] {
        result.transitions.emplace_back();
        result.acceptances.emplace_back();
        return static_cast<unsigned int>(result.transitions.size() - 1);
    };
    // Made on the first diverging chase and shared by later ones, so its number depends on when
    // that chase happens. It is never put on the stack and thus keeps no transitions and no
    // acceptances.
    auto divergence_state = [&] {
        if (divergence == cycle)
            divergence = new_state();
        return divergence;
    };
    unsigned int const root = chase(input.enumerated_root_node());
    if (root == cycle) {
        result.root = divergence_state();
    } else {
        result.root = image[root] = new_state();
        stack.push_back(root);
    }
    while (!stack.empty()) {
        // Numbers are given when a state is met, not when it is expanded. If root 0 meets x and
        // then y, they become 1 and 2, but y is popped first, so the states y discovers are
        // numbered from 3, before those of x.
        unsigned int const s = stack.back();
        stack.pop_back();
        unsigned int const n = image[s];
        auto const acceptances = input.enumerated_minimal_acceptances(s);
        // Leaving here also drops the state's events: with no acceptance to keep, there is none
        // that could allow them.
        if (acceptances.empty()) {
            result.acceptances[n].push_back(BitSet());
            continue;
        }
        BitSet const kept = *acceptances.front();
        result.acceptances[n].push_back(kept);
        for (unsigned int event : input.enumerated_initials(s)) {
            if (!kept.member(event))
                continue;
            unsigned int const chased = chase(*input.enumerated_afters(s, event).begin());
            unsigned int target;
            if (chased == cycle) {
                target = divergence_state();
            } else if (image.count(chased) == 0) {
                // The membership test has to come before any image[chased], because operator[]
                // would insert a 0 for an unknown state and make it look like the result's first
                // state.
                target = image[chased] = new_state();
                stack.push_back(chased);
            } else {
                target = image[chased];
            }
            // Creating a state may reallocate the outer vector, so the row is looked up by index
            // here and not held by reference across the loop.
            result.transitions[n].emplace_back(event, target);
        }
    }
    return result;
}

// Each state of the result refines the subset of input states reached on its
// trace: its events are events of the subset and its one acceptance is an
// acceptance of a member (the state of diverging chases has none).
void expect_refines_subset_construction(PlainMachine const& input, Determinised const& result)
{
    // The same result state can be reached with different subsets, so visits are keyed by both.
    // There are finitely many such pairs, which ends the walk even when the machine has cycles.
    std::set<std::pair<unsigned int, std::vector<unsigned int>>> seen;
    std::vector<std::pair<unsigned int, std::vector<unsigned int>>> pending{
        {result.root, tau_closure(input, {input.root})}};
    while (!pending.empty()) {
        auto [n, set] = pending.back();
        pending.pop_back();
        if (!seen.insert({n, set}).second)
            continue;
        if (result.acceptances[n].empty()) {
            EXPECT_TRUE(result.transitions[n].empty());
            continue;
        }
        ASSERT_EQ(result.acceptances[n].size(), 1u);
        bool found = false;
        for (unsigned int s : set)
            found = found || input.acceptances[s].count(result.acceptances[n].front()) != 0;
        EXPECT_TRUE(found) << "state " << n;
        auto const afters = set_afters(input, set);
        // Strictly rising events also prove that there is at most one transition per event, since
        // a repeated event fails the comparison with itself. Starting at 0 requires the first
        // event to be above 0.
        unsigned int last = 0;
        for (auto [event, target] : result.transitions[n]) {
            EXPECT_NE(event, TAU);
            EXPECT_LT(last, event);
            last = event;
            auto const found_event = afters.find(event);
            ASSERT_NE(found_event, afters.end()) << "state " << n << " event " << event;
            pending.emplace_back(target, found_event->second);
        }
    }
}

TEST(Determinism, MatchesFixedChoicesAndRefinesSubsetConstructionOnRandomMachines)
{
    // The fixed seed makes a failing round repeatable. Shapes have 1 to 25 states and 1 to 4
    // events; even rounds use labelled machines, odd rounds plain ones.
    std::mt19937 random(211);
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RandomShape const shape{1 + static_cast<unsigned int>(random() % 25),
                                1 + static_cast<unsigned int>(random() % 4), 3};
        MachinePtr input = round % 2 == 0 ? MachinePtr(random_labelled_machine(random, shape)) :
                                            MachinePtr(random_plain_machine(random, shape));
        auto const& table = *input->view_as_enumerated_machine();
        Determinism determinism(TracesModel::instance(), input, IntNode(0));
        MachinePtr output = determinism.apply(false, false, nullptr);
        ASSERT_NE(output, nullptr);
        auto* result = output->view_as_tabular_enumerated_machine();
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->initials_are_min_acceptances());
        Determinised const got = read(*result, result->state_count());
        Determinised const expected = reference_determinisation(table);
        EXPECT_EQ(got.root, expected.root);
        EXPECT_EQ(got.transitions, expected.transitions);
        EXPECT_EQ(got.acceptances, expected.acceptances);
        // This would still catch a wrong choice that the operator and the reference had in common,
        // as it uses only the input's subsets.
        expect_refines_subset_construction(plain(table, shape.states), got);
    }
}

// Small machines whose results are read off directly.
TEST(Determinism, FixedChoicesOnSmallMachines)
{
    struct Case {
        char const* name;
        boost::intrusive_ptr<MutableEnumeratedMachine> input;
        std::vector<std::vector<std::pair<unsigned int, unsigned int>>> transitions;
        std::vector<std::vector<BitSet>> acceptances;
    };
    auto set = [](std::initializer_list<unsigned int> events) {
        BitSet result;
        for (unsigned int e : events)
            result.insert(e);
        return result;
    };
    // Each expected row belongs to one result state. In the second case event a takes target 1,
    // whose tau leads to 3, so input state 3 becomes result state 1 with its own b loop, and input
    // state 2 is never met. In the last case the root's first tau leads to stable state 1, which
    // becomes result state 0, so the loop on 2 plays no part.
    Case const cases[] = {
        {"root tau cycle on first taus", finalised({{0, TAU, 1}, {1, TAU, 0}, {1, a, 2}}), {{}}, {{}}},
        {"one event twice: the first target, chased",
         finalised({{0, a, 1}, {0, a, 2}, {1, TAU, 3}, {3, b, 3}, {2, c, 2}}),
         {{{a, 1}}, {{b, 1}}},
         {{set({a})}, {set({b})}}},
        {"a diverging chase leads to one shared state",
         finalised({{0, a, 1}, {0, b, 2}, {1, TAU, 1}, {2, TAU, 2}}),
         {{{a, 1}, {b, 1}}, {}},
         {{set({a, b})}, {}}},
        {"a tau cycle behind a later tau is not seen",
         finalised({{0, TAU, 1}, {0, TAU, 2}, {2, TAU, 2}, {1, a, 1}}),
         {{{a, 0}}},
         {{set({a})}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Determinism determinism(TracesModel::instance(), c.input, IntNode(0));
        MachinePtr output = determinism.apply(false, false, nullptr);
        ASSERT_NE(output, nullptr);
        auto* result = output->view_as_tabular_enumerated_machine();
        Determinised const got = read(*result, result->state_count());
        EXPECT_EQ(got.transitions, c.transitions);
        EXPECT_EQ(got.acceptances, c.acceptances);
    }
}

// Only the first acceptance survives, and events outside it are dropped;
// a stable state without acceptances gets the empty one.
TEST(Determinism, KeepsTheFirstAcceptanceOnly)
{
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> input(new EnumeratedMachineWithAcceptances());
    for (int s = 0; s < 3; ++s)
        input->create_node();
    input->add_transition(0, a, 1);
    input->add_transition(0, b, 2);
    input->add_transition(0, c, 2);
    std::vector<boost::shared_ptr<BitSet>> sets{boost::shared_ptr<BitSet>(new BitSet()),
                                                boost::shared_ptr<BitSet>(new BitSet())};
    sets[0]->insert(a);
    sets[0]->insert(c);
    sets[1]->insert(b);
    input->add_min_acceptances(0, sets);
    input->add_min_acceptances(1, {});
    input->add_min_acceptances(2, {});
    input->finalise();
    Determinism determinism(TracesModel::instance(), input, IntNode(0));
    MachinePtr output = determinism.apply(false, false, nullptr);
    auto* result = output->view_as_tabular_enumerated_machine();
    Determinised const got = read(*result, result->state_count());
    using Moves = std::vector<std::pair<unsigned int, unsigned int>>;
    // The root keeps {a, c}, so b is dropped although it has a transition. Event a numbers input
    // state 1 as 1 and event c numbers input state 2 as 2, which gives three states. The size is
    // asserted first because the checks below index into the rows.
    ASSERT_EQ(got.transitions.size(), 3u);
    EXPECT_EQ(got.transitions[0], (Moves{{a, 1}, {c, 2}}));
    EXPECT_EQ(got.acceptances[0], std::vector<BitSet>{*sets[0]});
    EXPECT_EQ(got.acceptances[1], std::vector<BitSet>{BitSet()});
    EXPECT_TRUE(got.transitions[1].empty());
}

// A chain of 2500 states: the first status line at the 999th state, the last
// with the size; a cancelled run is null, and wrapping names the input.
TEST(Determinism, ReportsProgressCancelsAndWraps)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> chain(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < 2500; ++s)
        chain->create_node();
    for (unsigned int s = 0; s + 1 < 2500; ++s)
        chain->add_transition(s, a, s + 1);
    chain->finalise();
    {
        // The recorder has to exist before the run it records, and the block ends its life before
        // the cancelled run below.
        RecordedTasks tasks;
        Determinism determinism(TracesModel::instance(), chain, IntNode(0));
        determinism.set_machine_name("P");
        MachinePtr output = determinism.apply(false, true, nullptr);
        ASSERT_NE(output, nullptr);
        auto* altered = dynamic_cast<AlteredMachine*>(output.get());
        ASSERT_NE(altered, nullptr);
        EXPECT_EQ(altered->alteration(), AlteredMachine::AlterationType::Determinism);
        EXPECT_EQ(altered->original_machine(), MachinePtr(chain));
        auto records = tasks.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].name, "Determinising P");
        EXPECT_EQ(records[0].status_lines,
                  (std::vector<std::string>{"Constructed 1000 states", "Constructed 2000 states",
                                            "Determinisation complete: 2500 states"}));
    }
    Canceller canceller;
    // Cancelling before the run starts keeps the outcome independent of timing.
    canceller.cancel();
    EXPECT_EQ(Determinism(TracesModel::instance(), chain, IntNode(0)).apply(false, false, &canceller), nullptr);
}

} // namespace
} // namespace Corvane::Testing
