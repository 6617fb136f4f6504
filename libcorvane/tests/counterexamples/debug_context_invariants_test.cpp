#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../high_level_machines/random_networks.h"
#include "../support/behaviour_text.h"
#include "lts/events.h"
#include "lts/machine_accessor.h"
#include "lts/operators/chase_machine.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/eliding_behaviour_debug_context.h"
#include "refinement/counterexamples/full_behaviour_debug_context.h"

namespace Corvane::testing {
namespace {

using Nodes = std::vector<std::unique_ptr<Node>>;

// A random walk of visible and internal steps from the machine's root.
std::unique_ptr<Behaviour> random_trace_behaviour(MachinePtr const& machine, std::mt19937& random, unsigned int steps)
{
    Nodes path;
    std::vector<unsigned int> trace;
    path.push_back(machine->root_node());
    auto accessor = machine->new_accessor(Machine::transitions_property);
    for (unsigned int step = 0; step < steps; ++step) {
        accessor->setup_for_node(*path.back());
        std::vector<std::pair<unsigned int, std::unique_ptr<Node>>> afters;
        for (; accessor->has_current_after(); accessor->advance_after())
            afters.emplace_back(accessor->current_after_event(), accessor->current_after().clone());
        if (afters.empty())
            break;
        auto& [event, node] = afters[std::uniform_int_distribution<std::size_t>(0, afters.size() - 1)(random)];
        trace.push_back(event);
        path.push_back(std::move(node));
    }
    return std::make_unique<TraceBehaviour>(machine, path, trace, INVALID_EVENT);
}

void add_unique(Nodes& set, std::unique_ptr<Node> node)
{
    for (auto const& present : set)
        if (*present == *node)
            return;
    set.push_back(std::move(node));
}

// Whether the machine can perform the events (INVALID_EVENT entries skipped),
// where after each step it may also have been restarted at its root.
bool is_trace_of(Machine const& machine, std::vector<unsigned int> const& trace)
{
    Nodes states;
    states.push_back(machine.root_node());
    for (unsigned int event : trace) {
        if (event == INVALID_EVENT)
            continue;
        Nodes next;
        for (auto const& state : states)
            for (auto& after : machine.afters(*state, event))
                add_unique(next, std::move(after));
        if (next.empty())
            return false;
        add_unique(next, machine.root_node());
        states = std::move(next);
    }
    return true;
}

std::vector<Behaviour const*> tree_of(BehaviourDebugContext const& context)
{
    std::vector<Behaviour const*> all;
    std::vector<Behaviour const*> stack = context.root_behaviours();
    while (!stack.empty()) {
        Behaviour const* next = stack.back();
        stack.pop_back();
        all.push_back(next);
        for (Behaviour const* child : context.behaviour_children(*next))
            stack.push_back(child);
    }
    return all;
}

bool below(BehaviourDebugContext const& context, Behaviour const& descendant, Behaviour const& ancestor)
{
    for (Behaviour const* x = context.behaviour_parent(descendant); x != nullptr; x = context.behaviour_parent(*x))
        if (x == &ancestor)
            return true;
    return false;
}

void check_tree(BehaviourDebugContext const& context, std::string const& label)
{
    Behaviour const& root = *context.root_behaviours()[0];
    std::size_t const length = root.trace().size();
    for (Behaviour const* behaviour : tree_of(context)) {
        ASSERT_EQ(behaviour->trace().size(), length) << label;
        ASSERT_EQ(behaviour->node_path().size(), length + 1) << label;
        if (context.behaviour_children(*behaviour).empty())
            EXPECT_TRUE(is_trace_of(*behaviour->machine(), behaviour->trace()))
                << label << " leaf " << events_text(behaviour->trace());
    }
    for (unsigned int i = 0; i < length; ++i) {
        for (Behaviour const* leaf : context.leaf_events(root, i)) {
            if (leaf == &root)
                continue;
            EXPECT_NE(leaf->trace()[i], INVALID_EVENT) << label << " step " << i;
            for (Behaviour const* child : context.behaviour_children(*leaf))
                EXPECT_EQ(child->trace()[i], INVALID_EVENT) << label << " step " << i;
        }
    }
    std::vector<unsigned int> const revealed = context.reveal_taus_in_trace(root);
    for (unsigned int i = 0; i < length; ++i) {
        if (root.trace()[i] != TAU) {
            EXPECT_EQ(revealed[i], root.trace()[i]) << label;
        } else if (revealed[i] != TAU) {
            bool performed = false;
            for (Behaviour const* behaviour : tree_of(context))
                performed |= below(context, *behaviour, root) && behaviour->trace()[i] == revealed[i];
            EXPECT_TRUE(performed) << label << " step " << i;
        }
    }
}

// Random networks, some with lazily enumerated leaves and some chased, walked
// at random and divided in both contexts.
TEST(BehaviourDebugContext, InvariantsOnRandomNetworks)
{
    std::mt19937 random(5);
    for (unsigned int seed = 0; seed < 120; ++seed) {
        NetworkGenerator generator(seed);
        auto spec = generator.network();
        MachinePtr machine = build_machine(*spec, false);
        machine->view_as_high_level_machine()->compile(nullptr, nullptr);
        if (seed % 3 == 0)
            machine = new ChaseMachine(machine, *machine->root_node());
        std::string const label = "seed " + std::to_string(seed);
        auto const behaviour = random_trace_behaviour(machine, random, 10);

        FullBehaviourDebugContext full(*behaviour);
        ASSERT_TRUE(full.divide_all(nullptr, nullptr)) << label;
        check_tree(full, label + " full");

        ElidingBehaviourDebugContext eliding(*behaviour);
        ASSERT_TRUE(eliding.initialise(nullptr, nullptr)) << label;
        ASSERT_TRUE(eliding.divide_all(nullptr, nullptr)) << label;
        check_tree(eliding, label + " eliding");
        EXPECT_EQ(eliding.full_alphabet(), full.full_alphabet()) << label;
        for (Behaviour const* kept : tree_of(eliding)) {
            if (kept->division_type() != 1)
                continue;
            // Kept only where its division gave no child, or as a root of several.
            std::size_t const children = eliding.behaviour_children(*kept).size();
            bool const root = eliding.behaviour_parent(*kept) == nullptr;
            EXPECT_TRUE(children == 0 || (root && children > 1)) << label;
        }
    }
}

} // namespace
} // namespace Corvane::testing
