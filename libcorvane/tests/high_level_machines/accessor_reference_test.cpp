/*
 * Checks compiled high-level machines against a naive reference product on random networks. Both
 * sides are explored breadth first from the root into a map from flattened state to its
 * transitions and acceptances, and the two maps must agree. Flattening gives a state the same
 * nested form on both sides, so that compiled nodes and reference states can be compared as keys.
 * Each network is tried with and without an added inert leaf, and with and without explicit
 * acceptances, and totals at the end make sure that the networks were varied enough.
 */
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lts/high_level_machine_accessor.h"
#include "random_networks.h"
#include "runtime/job_scheduler.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;

using Flat = std::vector<unsigned int>;

// What one state offers, in a form independent of visiting order: both explorers sort the
// transitions before they are compared. Repeated transitions are kept, so their number must agree
// too.
struct StateView {
    std::vector<std::pair<unsigned int, Flat>> transitions;
    std::vector<EventSet> acceptances;
    bool operator==(StateView const&) const = default;
};
using StateSpace = std::map<Flat, StateView>;

// A node of the machine in the reference's nested form, read through the
// compiled formats: the uncompiled format, then each switched-on component.
void flatten(HighLevelMachine const& machine, unsigned int format_index,
             std::function<unsigned int(unsigned int)> const& state_of_leaf, Flat& out)
{
    HLM::Format const& format = machine.compiled_formats()[format_index];
    out.push_back(format.uncompiled_format);
    auto components = machine.component_machines();
    // Leaves are numbered across all components, switched on or not, and a nested machine takes as
    // many numbers as it has leaves. A leaf, a nested machine of three leaves and another leaf
    // start at 0, 1 and 4.
    std::vector<unsigned int> first_leaf;
    unsigned int leaves = 0;
    for (auto const& component : components) {
        first_leaf.push_back(leaves);
        HighLevelMachine* nested = component->view_as_high_level_machine();
        leaves += nested == nullptr ? 1 : static_cast<unsigned int>(nested->leaf_components().size());
    }
    for (std::uint32_t c : machine.uncompiled_formats()[format.uncompiled_format].components) {
        // The nested machine numbers its leaves from 0, so the lambda adds this component's first
        // leaf: leaf 2 of a machine starting at 1 is leaf 3 here. Capturing by reference is fine,
        // as the function is called only during the recursion.
        if (HighLevelMachine* nested = components[c]->view_as_high_level_machine())
            flatten(
                *nested, format.component_formats[c],
                [&](unsigned int leaf) { return state_of_leaf(first_leaf[c] + leaf); }, out);
        else
            out.push_back(state_of_leaf(first_leaf[c]));
    }
}

// Starts the recursion at the node's own format. The node is indexed by position among the
// switched-on leaves, so a leaf number goes through on_index_of_component first.
Flat flatten(HighLevelMachine const& machine, HighLevelNode const& node)
{
    Flat out;
    HLM::Format const& format = machine.compiled_formats()[node.format()];
    flatten(
        machine, node.format(), [&](unsigned int leaf) { return node.state(format.on_index_of_component(leaf)); }, out);
    return out;
}

// Uses one accessor for all nodes, set up anew for each. A state enters the map when it is first
// seen as a target, and its view is filled in when it leaves the queue.
StateSpace explore_accessor(HighLevelMachine const& machine)
{
    StateSpace space;
    auto accessor = machine.new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    std::deque<std::unique_ptr<Node>> queue;
    queue.push_back(machine.root_node());
    // Enters the root before the loop, so that a transition back to it does not queue it again.
    space[flatten(machine, static_cast<HighLevelNode const&>(*queue.front()))];
    while (!queue.empty()) {
        std::unique_ptr<Node> node = std::move(queue.front());
        queue.pop_front();
        // The reference stays valid while targets are added below, because inserting into a
        // std::map does not move its elements.
        StateView& view = space[flatten(machine, static_cast<HighLevelNode const&>(*node))];
        accessor->setup_for_node(*node);
        BitSet events;
        for (; accessor->has_current_after(); accessor->advance_after()) {
            Flat target = flatten(machine, static_cast<HighLevelNode const&>(accessor->current_after()));
            events.insert(accessor->current_after_event());
            view.transitions.emplace_back(accessor->current_after_event(), target);
            // Only a state new to the map is queued. It is cloned because the cursor moves on
            // while the queue must keep its own node.
            if (space.emplace(target, StateView{}).second)
                queue.push_back(accessor->current_after().clone());
        }
        EXPECT_EQ(accessor->initials(), events);
        // Narrowed to one event, the cursor gives exactly that event's part of the list.
        for (unsigned int event : events) {
            // The cursor has run to its end by now; narrowing it to an event starts it again on
            // that part of the list.
            accessor->setup_for_event(event);
            std::vector<std::pair<unsigned int, Flat>> narrowed;
            for (; accessor->has_current_after(); accessor->advance_after())
                narrowed.emplace_back(accessor->current_after_event(),
                                      flatten(machine, static_cast<HighLevelNode const&>(accessor->current_after())));
            // Taken from the list before it is sorted, so the narrowed cursor must also give the
            // targets in the same order as the full one.
            std::vector<std::pair<unsigned int, Flat>> expected;
            for (auto const& transition : view.transitions)
                if (transition.first == event)
                    expected.push_back(transition);
            EXPECT_EQ(narrowed, expected);
        }
        // Read after the cursor was narrowed to single events, so this also requires that
        // narrowing leaves the node's acceptances intact.
        std::vector<EventSet> sets;
        for (; accessor->has_current_min_acceptance(); accessor->advance_min_acceptance())
            sets.emplace_back(accessor->current_min_acceptance().begin(), accessor->current_min_acceptance().end());
        view.acceptances = minimised(sets);
        std::sort(view.transitions.begin(), view.transitions.end());
    }
    return space;
}

// The counterpart of explore_accessor. Reference states are plain numbers, so visited ones are
// tracked by number, and the flattened form serves only as the key and as the target in the
// result.
StateSpace explore_reference(Reference& reference)
{
    StateSpace space;
    std::deque<std::size_t> queue{reference.root()};
    std::map<std::size_t, bool> seen{{reference.root(), true}};
    while (!queue.empty()) {
        std::size_t state = queue.front();
        queue.pop_front();
        Flat flat;
        reference.flatten(state, flat);
        StateView& view = space[flat];
        for (auto const& [event, target] : reference.transitions(state)) {
            Flat target_flat;
            reference.flatten(target, target_flat);
            view.transitions.emplace_back(event, target_flat);
            if (seen.emplace(target, true).second)
                queue.push_back(target);
        }
        view.acceptances = reference.acceptances(state);
        std::sort(view.transitions.begin(), view.transitions.end());
    }
    return space;
}

// A 101-state leaf that never moves: switched on everywhere, it keeps the
// compact group from being built and changes nothing else.
void add_inert_leaf(Spec& network)
{
    auto inert = std::make_shared<Spec>();
    inert->states = 101;
    // Each of the 101 states gets one acceptance, the empty set.
    inert->acceptances.assign(101, {EventSet{}});
    // Taken before the push, when the size is the index the new component will get.
    auto index = static_cast<std::uint32_t>(network.components.size());
    network.components.push_back(inert);
    for (auto& format : network.formats)
        format.components.push_back(index);
}

// One line per state with counts only, for the message when the numbers of states differ: state
// {0, 3, 1} with two transitions and one acceptance reads "0.3.1.: 2 transitions, 1 acceptances".
std::string describe(StateSpace const& space)
{
    std::string text;
    for (auto const& [state, view] : space) {
        for (unsigned int v : state)
            text += std::to_string(v) + ".";
        text += ": " + std::to_string(view.transitions.size()) + " transitions, " +
                std::to_string(view.acceptances.size()) + " acceptances\n";
    }
    return text;
}

TEST(HighLevelAccessorReference, RandomNetworksMatchTheNaiveProduct)
{
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    unsigned int grouped = 0;
    std::size_t states = 0, transitions = 0, acceptance_sets = 0, multi = 0, nested = 0, changed = 0;
    for (unsigned int seed = 1; seed <= 200; ++seed) {
        std::shared_ptr<Spec> network = NetworkGenerator(seed).network();
        // The order matters: add_inert_leaf changes the network in place, so the runs without the
        // leaf must come first.
        for (bool without_group : {false, true}) {
            if (without_group)
                add_inert_leaf(*network);
            for (bool acceptances : {false, true}) {
                // Names the network and variant in any failure below, including those raised
                // inside explore_accessor.
                SCOPED_TRACE("seed " + std::to_string(seed) + (without_group ? ", no group" : ", group") +
                             (acceptances ? ", acceptances" : ", initials"));
                boost::intrusive_ptr<Machine> built = build_machine(*network, acceptances);
                auto& machine = *built->view_as_high_level_machine();
                machine.compile(nullptr, &scheduler);
                ASSERT_TRUE(machine.compiled());
                EXPECT_EQ(machine.initials_are_min_acceptances(), !acceptances);
                if (without_group) {
                    EXPECT_EQ(machine.compact_group(), nullptr);
                }
                grouped += machine.compact_group() != nullptr;
                Reference reference(*network, acceptances);
                StateSpace expected = explore_reference(reference);
                StateSpace actual = explore_accessor(machine);
                // With equal sizes, finding each expected state in the actual map is enough to
                // show that both hold the same states.
                ASSERT_EQ(actual.size(), expected.size()) << describe(expected) << "---\n" << describe(actual);
                for (auto const& [state, view] : expected) {
                    auto found = actual.find(state);
                    ASSERT_NE(found, actual.end());
                    EXPECT_EQ(found->second.transitions, view.transitions);
                    EXPECT_EQ(found->second.acceptances, view.acceptances);
                }
                // Stops at the first variant that fails, so that the output is not flooded by
                // later ones.
                if (HasFailure())
                    return;
                states += expected.size();
                for (auto const& [state, view] : expected) {
                    transitions += view.transitions.size();
                    acceptance_sets += view.acceptances.size();
                    multi += view.acceptances.size() > 1;
                }
                // More leaves than direct components means that at least one component is itself a
                // machine of several leaves.
                nested += machine.leaf_components().size() > machine.component_machines().size();
                for (auto const& format : machine.compiled_formats())
                    for (auto const& rule : format.rules)
                        changed += rule.components_changed;
            }
        }
    }
    // Only the runs without the inert leaf can have a group: 200 seeds with two acceptance
    // settings, so at most 400. The bound makes sure that the grouped path is really exercised.
    EXPECT_GT(grouped, 300u);
    // The networks reach beyond trivial cases: nesting, changing components,
    // states with several minimal acceptances.
    EXPECT_GT(states, 5000u);
    EXPECT_GT(transitions, 20000u);
    EXPECT_GT(acceptance_sets, 2000u);
    EXPECT_GT(multi, 50u);
    EXPECT_GT(nested, 100u);
    EXPECT_GT(changed, 300u);
}

} // namespace
} // namespace Corvane
