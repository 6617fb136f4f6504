/*
 * Adapts the partial-order reduction to models that observe refusals and divergences. Compiling
 * sorts the rule nodes into tau and visible ones, and the accessors keep pointers to these two
 * sets, so the machine must outlive them. The removal accessor hooks into each attempt to take
 * nodes out, where a result of true means the attempt has failed, and saves or restores its own
 * state along with the base class. The iterative accessor instead steers which key action is
 * chosen and what enters the growing set.
 */
#include "por/failures_divergences_partial_order_reduction_machine.h"

#include "runtime/fatal_error.h"

namespace Corvane::POR {

FailuresDivergencesPartialOrderReductionMachine::FailuresDivergencesPartialOrderReductionMachine(
    boost::intrusive_ptr<Machine> const& machine, Node const& root, Mode mode)
    : PartialOrderReductionMachine(machine, root, mode, alteration_type)
{}

FailuresDivergencesPartialOrderReductionMachine::FailuresDivergencesPartialOrderReductionMachine() = default;

FailuresDivergencesPartialOrderReductionMachine::~FailuresDivergencesPartialOrderReductionMachine() = default;

void FailuresDivergencesPartialOrderReductionMachine::compile(Task* task, Canceller* canceller)
{
    // The base analysis runs first because the loop below takes its node numbers from the global
    // graph.
    PartialOrderReductionMachine::compile(task, canceller);
    GlobalDependencyGraph const& graph = global_dependency_graph();
    auto const& formats = high_level_machine().compiled_formats();
    // Each rule lands in exactly one of the two sets, by whether its resulting event is TAU.
    for (std::uint32_t f = 0; f < formats.size(); ++f)
        for (std::uint32_t r = 0; r < formats[f].rules.size(); ++r)
            (formats[f].rules[r].event == TAU ? invisible_ : visible_)
                .insert(graph.encode_node(HighLevelMachine::RuleIdentifier{f, r}));
}

std::unique_ptr<MachineAccessor> FailuresDivergencesPartialOrderReductionMachine::new_accessor(
    Properties properties) const
{
    switch (mode()) {
    case Mode::standard:
    case Mode::precise:
        return std::make_unique<FailuresDivergencesPartialOrderReductionMachineAccessor>(*this, properties);
    case Mode::hybrid:
    case Mode::fast:
        return std::make_unique<IterativeFailuresDivergencesPartialOrderReductionMachineAccessor>(*this, properties);
    }
    // Reached only if the mode is none of the four handled above.
    CORVANE_UNREACHABLE();
}

FailuresDivergencesPartialOrderReductionMachineAccessor::FailuresDivergencesPartialOrderReductionMachineAccessor(
    FailuresDivergencesPartialOrderReductionMachine const& machine, Machine::Properties properties)
    : PartialOrderReductionMachineAccessor(machine, properties), visible_(&machine.visible_action_nodes()),
      invisible_(&machine.invisible_action_nodes())
{}

FailuresDivergencesPartialOrderReductionMachineAccessor::~FailuresDivergencesPartialOrderReductionMachineAccessor() =
    default;

// The base class runs first because the count is taken from key_actions_. Current and saved values
// start equal, so a backtrack before any save returns to this starting point.
void FailuresDivergencesPartialOrderReductionMachineAccessor::initialize()
{
    PartialOrderReductionMachineAccessor::initialize();
    visible_removed_ = false;
    saved_visible_removed_ = false;
    saved_invisible_key_count_ = 0;
    for (unsigned int k : key_actions_)
        saved_invisible_key_count_ += invisible_->member(k) ? 1 : 0;
    invisible_key_count_ = saved_invisible_key_count_;
}

// Key actions in the node's strong clique lose their key status together. Those also in members_
// stay as ordinary members; the others leave the set altogether. Returns true, a failure, when the
// last tau key would go.
bool FailuresDivergencesPartialOrderReductionMachineAccessor::remove_key_action(unsigned int node)
{
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    for (std::uint32_t b : graph.strong_rule_clique(graph.strong_rule_clique_of_rule(node))) {
        if (!key_actions_.member(b))
            continue;
        // With two tau keys the first removal compares 2 and leaves 1; the second compares 1 and
        // fails, leaving 0. The count is lowered even on failure, so backtrack_set_changes has to
        // restore it.
        if (invisible_->member(b) && invisible_key_count_-- == 1)
            return true;
        // The key mark must go before add_to_removal, which treats a visible rule as leaving for
        // good only when it is no longer a key.
        key_actions_.remove(b);
        if (!members_.member(b) && add_to_removal(b))
            return true;
    }
    return false;
}

bool FailuresDivergencesPartialOrderReductionMachineAccessor::add_to_removal(unsigned int node)
{
    if (!visible_->member(node) || key_actions_.member(node))
        return PartialOrderReductionMachineAccessor::add_to_removal(node);
    // The remaining visible rules follow only if removing this one succeeded.
    return PartialOrderReductionMachineAccessor::add_to_removal(node) || remove_all_visible_actions();
}

bool FailuresDivergencesPartialOrderReductionMachineAccessor::remove_all_visible_actions()
{
    if (visible_removed_)
        return false;
    // Set before the loop, so that a nested call arriving here again returns at once instead of
    // starting over.
    visible_removed_ = true;
    for (unsigned int v : *visible_) {
        // A rule can be both key and member, so the two sets are tested in turn. The calls name
        // the base class to bypass the overrides of this class.
        if (key_actions_.member(v) && PartialOrderReductionMachineAccessor::remove_key_action(v))
            return true;
        if (members_.member(v) && PartialOrderReductionMachineAccessor::add_to_removal(v))
            return true;
    }
    return false;
}

// Makes the present count and flag the state that a later failed attempt returns to.
void FailuresDivergencesPartialOrderReductionMachineAccessor::save_set_changes()
{
    saved_invisible_key_count_ = invisible_key_count_;
    saved_visible_removed_ = visible_removed_;
    PartialOrderReductionMachineAccessor::save_set_changes();
}

// Without the flag's return, a later attempt would skip removing the visible rules; without the
// count's, it would misjudge which tau key is the last.
void FailuresDivergencesPartialOrderReductionMachineAccessor::backtrack_set_changes()
{
    invisible_key_count_ = saved_invisible_key_count_;
    visible_removed_ = saved_visible_removed_;
    PartialOrderReductionMachineAccessor::backtrack_set_changes();
}

IterativeFailuresDivergencesPartialOrderReductionMachineAccessor::
    IterativeFailuresDivergencesPartialOrderReductionMachineAccessor(
        FailuresDivergencesPartialOrderReductionMachine const& machine, Machine::Properties properties)
    : IterativePartialOrderReductionMachineAccessor(machine, properties), visible_(&machine.visible_action_nodes()),
      invisible_(&machine.invisible_action_nodes())
{}

IterativeFailuresDivergencesPartialOrderReductionMachineAccessor::
    ~IterativeFailuresDivergencesPartialOrderReductionMachineAccessor() = default;

// Picks the enabled tau rule whose strong rule successors are cheapest to bring along, and leaves
// the choice to the base class if no tau rule is enabled.
unsigned int IterativeFailuresDivergencesPartialOrderReductionMachineAccessor::node_to_make_key_action() const
{
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    unsigned int best = 0;
    unsigned int best_cost = ~0u;
    bool any_tau = false;
    for (unsigned int a : state_graph_.enabled_rule_nodes()) {
        if (!invisible_->member(a))
            continue;
        any_tau = true;
        unsigned int cost = 0;
        for (std::uint32_t c : graph.strong_successors(a))
            if (c != a && state_graph_.node_in_graph(c) && graph.is_rule_node(c))
                cost += visible_->member(c) ? 10 : state_graph_.rule_node_is_enabled(c) ? 5 : 1;
        // On equal costs the rule met first stays.
        if (cost < best_cost) {
            best = a;
            best_cost = cost;
        }
    }
    // best starts at 0, which is also a node number, so any_tau is what tells whether a rule was
    // found.
    return any_tau ? best : IterativePartialOrderReductionMachineAccessor::node_to_make_key_action();
}

// A disabled visible rule enters alone, while an enabled one brings in the whole visible set,
// disabled rules included. The early return keeps a rule that is already a member from starting
// that loop again.
void IterativeFailuresDivergencesPartialOrderReductionMachineAccessor::add_to_set(unsigned int node)
{
    if (stubborn_set_.member(node))
        return;
    if (visible_->member(node) && state_graph_.rule_node_is_enabled(node))
        for (unsigned int v : *visible_)
            IterativePartialOrderReductionMachineAccessor::add_to_set(v);
    IterativePartialOrderReductionMachineAccessor::add_to_set(node);
}

} // namespace Corvane::POR
