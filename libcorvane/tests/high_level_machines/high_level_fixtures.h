/*
 * Assembles small machines by hand so that a test can describe a network in a few lines and then
 * walk it. Rules are gathered into formats, and formats together with component machines become a
 * high-level machine, in which rules and formats name a component by its index in the list. Leaves
 * can go in as they are or wrapped so that their table is hidden. A breadth-first walk then turns
 * a finished machine into a list of nodes the test owns.
 */
#pragma once

// Builders for high-level machines in tests, and an explicit machine that has
// no tabular view (a lazy leaf).

#include <deque>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

#include "../machines/machine_fixtures.h"
#include "lts/high_level_machine.h"

namespace Corvane::Testing {

using HLM = HighLevelMachine;
using MachineList = std::vector<boost::intrusive_ptr<Machine>>;

// Each component event pairs a component's index with the event it has to perform. The resets use
// the same indices, and by default nothing is reset.
inline HLM::UnCompiledRule uncompiled_rule(unsigned int event, unsigned int target,
                                           std::vector<HLM::ComponentEvent> component_events,
                                           std::vector<std::uint32_t> resets = {})
{
    HLM::UnCompiledRule rule;
    rule.event = event;
    rule.target_format = target;
    rule.component_events = std::move(component_events);
    rule.reset_components = std::move(resets);
    return rule;
}

inline HLM::UnCompiledFormat uncompiled_format(std::vector<std::uint32_t> components,
                                               std::vector<HLM::UnCompiledRule> rules)
{
    HLM::UnCompiledFormat format;
    format.components = std::move(components);
    format.rules.assign(rules.begin(), rules.end());
    return format;
}

inline HighLevelMachinePtr high_level(MachineList const& components, std::vector<HLM::UnCompiledFormat> const& formats,
                                      unsigned int root = 0)
{
    // The formats are copied into a fresh deque, so the caller's vector stays intact and can serve
    // for further machines.
    auto deque = std::make_unique<std::deque<HLM::UnCompiledFormat>>(formats.begin(), formats.end());
    return HighLevelMachinePtr(new HighLevelMachine(components, deque, root));
}

// Forwards every question to a tabular machine but offers no tabular view,
// so a high-level machine treats it as a lazy leaf.
class LazyLeaf : public EnumeratedMachine {
public:
    explicit LazyLeaf(boost::intrusive_ptr<TabularEnumeratedMachine> inner) : inner_(std::move(inner))
    {
        // The root is read once, here, so the inner machine must already have its root when it is
        // wrapped.
        root_ = inner_->enumerated_root_node();
    }

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override
    {
        return inner_->node_packed_array_fields();
    }
    bool initials_are_min_acceptances() const override { return inner_->initials_are_min_acceptances(); }
    bool has_divergence_markings() const override { return inner_->has_divergence_markings(); }
    bool is_explicitly_divergent(Node const& node) const override { return inner_->is_explicitly_divergent(node); }
    BitSet alphabet(bool include_tau) const override { return inner_->alphabet(include_tau); }
    BitSet enumerated_initials(unsigned int state) const override { return inner_->enumerated_initials(state); }
    std::vector<boost::shared_ptr<BitSet>> enumerated_minimal_acceptances(unsigned int state) const override
    {
        return inner_->enumerated_minimal_acceptances(state);
    }
    bool enumerated_is_explicitly_divergent(unsigned int state) const override
    {
        return inner_->enumerated_is_explicitly_divergent(state);
    }
    std::unique_ptr<EnumeratedMachineAccessor> new_enumerated_accessor(Properties properties) const override
    {
        return inner_->new_enumerated_accessor(properties);
    }

private:
    boost::intrusive_ptr<TabularEnumeratedMachine> inner_;
};

inline boost::intrusive_ptr<Machine> lazy(boost::intrusive_ptr<TabularEnumeratedMachine> inner)
{
    return boost::intrusive_ptr<Machine>(new LazyLeaf(std::move(inner)));
}

// A machine of the given number of states in a ring on event 2, with extra
// transitions from state 0 on events 3, 4, ... to make up the transition count.
inline boost::intrusive_ptr<MutableEnumeratedMachine> ring(unsigned int states, unsigned int transitions)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < states; ++s)
        machine->create_node();
    for (unsigned int t = 0; t < transitions; ++t) {
        // ring(3, 5) gives 0 to 1, 1 to 2 and 2 to 0 on event 2, then loops on state 0 for events
        // 3 and 4. With fewer transitions than states the ring stays open: ring(3, 2) leaves state
        // 2 without a way out.
        if (t < states)
            machine->add_transition(t, 2, (t + 1) % states);
        else
            machine->add_transition(0, 3 + (t - states), 0);
    }
    machine->finalise();
    return machine;
}

// The first nodes of a breadth-first search through the machine's accessor.
inline std::vector<std::unique_ptr<Node>> reachable_nodes(HighLevelMachine const& machine,
                                                          std::size_t limit = ~std::size_t{0})
{
    std::vector<std::unique_ptr<Node>> nodes;
    std::set<std::vector<unsigned int>> seen;
    // Two nodes count as equal when their format and their component states agree. The format
    // comes first because it decides how many states follow.
    auto key = [](Node const& node) {
        auto const& n = static_cast<HighLevelNode const&>(node);
        std::vector<unsigned int> k{n.format()};
        k.insert(k.end(), n.states(), n.states() + n.format_on_component_count());
        return k;
    };
    auto accessor = machine.new_accessor(Machine::transitions_property);
    nodes.push_back(machine.root_node());
    seen.insert(key(*nodes.back()));
    // The list is its own queue: new nodes are appended while i moves along it. An index is used
    // because push_back may reallocate, which would invalidate iterators; the nodes themselves are
    // held by pointer and do not move. The root is returned even for a limit of 0.
    for (std::size_t i = 0; i < nodes.size() && nodes.size() < limit; ++i) {
        accessor->setup_for_node(*nodes[i]);
        for (; accessor->has_current_after() && nodes.size() < limit; accessor->advance_after())
            if (seen.insert(key(accessor->current_after())).second)
                nodes.push_back(accessor->current_after().clone());
    }
    return nodes;
}

// One format in which the single component runs on its own.
inline HighLevelMachinePtr on_its_own(boost::intrusive_ptr<Machine> const& component)
{
    std::vector<HLM::UnCompiledRule> rules;
    // Tau is included, since without a rule for it the component's internal moves would be
    // blocked. The component must have an enumerated view to supply its alphabet.
    for (unsigned int event : component->view_as_enumerated_machine()->alphabet(true))
        rules.push_back(uncompiled_rule(event, 0, {{0, event}}));
    return high_level({component}, {uncompiled_format({0}, rules)});
}

} // namespace Corvane::Testing
