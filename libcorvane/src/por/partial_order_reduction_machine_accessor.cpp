/*
 * Shrinks the enabled rules of one high-level state by trial removal. modify_active_rule_set
 * instantiates the dependency graph for the state, fills the node sets, counts blocking guards and
 * runs main_loop, then drops from the caller's set the rules left in neither node set. Within an
 * attempt, nodes pass through removal_stack_, which remove_dependent_nodes refills until it runs
 * empty or a step fails. Sets, counts and stack are reused from state to state, so setup_sets and
 * initialize have to run before the loop.
 */
#include "por/partial_order_reduction_machine_accessor.h"

#include "por/partial_order_reduction_machine.h"

namespace Corvane::POR {

namespace {

// Makes the index set hold exactly the members of source.
void assign(IndexTableIntSet& set, BitSet const& source, unsigned int universe)
{
    // Both branches give the same set; the test spares sparse sources a walk over the universe.
    // With a universe of 100, 24 members are inserted singly (96 < 100), while 25 start from the
    // full set and lose the other 75.
    if (source.size() * 4 < universe) {
        set.clear();
        for (unsigned int n : source)
            set.insert(n);
        return;
    }
    set.insert_all();
    for (unsigned int n = 0; n < universe; ++n)
        if (!source.member(n))
            set.remove(n);
}

} // namespace

// Rule nodes lie below component_event_guard_offset, so that bound suffices for key actions and
// for the counts, which are indexed by node number. members_ also holds guards and spans the whole
// graph.
PartialOrderReductionMachineAccessor::PartialOrderReductionMachineAccessor(PartialOrderReductionMachine const& machine,
                                                                           Machine::Properties properties)
    : HighLevelMachineAccessor(machine.high_level_machine(), machine, properties),
      state_graph_(machine.global_dependency_graph()),
      key_actions_(machine.global_dependency_graph().component_event_guard_offset()),
      members_(machine.global_dependency_graph().node_count()),
      blocking_guard_counts_(machine.global_dependency_graph().component_event_guard_offset(), 0),
      saved_blocking_guard_counts_(machine.global_dependency_graph().component_event_guard_offset(), 0)
{}

PartialOrderReductionMachineAccessor::~PartialOrderReductionMachineAccessor() = default;

void PartialOrderReductionMachineAccessor::modify_active_rule_set(BitSet& rules)
{
    state_graph_.instantiate(current_high_level_node(), current_format(), rules);
    setup_sets();
    if (key_actions_.size() < 2)
        return;
    initialize();
    if (!main_loop())
        return;
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    // Rules of one format have consecutive nodes, so rule r of the current format is node first +
    // r.
    std::uint32_t first = graph.encode_node(HighLevelMachine::RuleIdentifier{current_high_level_node().format(), 0});
    BitSet kept = rules;
    for (unsigned int r : kept)
        if (!key_actions_.member(first + r) && !members_.member(first + r))
            rules.remove(r);
}

void PartialOrderReductionMachineAccessor::setup_sets()
{
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    rejected_.clear();
    assign(members_, state_graph_.active_nodes(), graph.node_count());
    assign(key_actions_, state_graph_.enabled_rule_nodes(), graph.component_event_guard_offset());
}

// Enabled rules are skipped and may keep a count from an earlier state; remove_dependent_nodes
// does not read it, as it tests for enabledness first.
void PartialOrderReductionMachineAccessor::initialize()
{
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    for (std::uint32_t r = graph.format_node_count(); r < graph.component_event_guard_offset(); ++r) {
        if (state_graph_.rule_node_is_enabled(r))
            continue;
        std::uint32_t count = 0;
        for (std::uint32_t g : graph.strong_guard_predecessors_of_rule(r))
            count += state_graph_.node_in_graph(g) ? 1 : 0;
        blocking_guard_counts_[r] = count;
    }
    saved_blocking_guard_counts_ = blocking_guard_counts_;
}

bool PartialOrderReductionMachineAccessor::main_loop()
{
    bool accepted = false;
    for (unsigned int a : state_graph_.enabled_rule_nodes()) {
        if (!key_actions_.member(a) && !members_.member(a))
            continue;
        members_.snapshot();
        key_actions_.snapshot();
        bool failed = key_actions_.member(a) ? remove_key_action(a) || add_to_removal(a) : add_to_removal(a);
        while (!failed && !removal_stack_.empty()) {
            std::uint32_t d = removal_stack_.back();
            removal_stack_.pop_back();
            failed = rejected_.member(d) || remove_dependent_nodes(d);
        }
        if (!failed && check_sets()) {
            save_set_changes();
            accepted = true;
            // One node in total must be a key action, since check_sets demands one, so nothing
            // more can go.
            if (key_actions_.size() + members_.size() == 1)
                break;
        } else {
            removal_stack_.clear();
            // rejected_ is not undone with the sets: a later attempt that reaches this rule fails
            // at once.
            rejected_.insert(a);
            backtrack_set_changes();
        }
    }
    return accepted;
}

bool PartialOrderReductionMachineAccessor::add_to_removal(unsigned int node)
{
    if (rejected_.member(node))
        return true;
    removal_stack_.push_back(node);
    // Leaving members_ on being pushed keeps the membership tests of the callers from pushing the
    // node again.
    members_.remove(node);
    return false;
}

// The whole clique loses key status together. A rule still in members_ stays as an ordinary
// member; one that was held only as a key action goes out altogether. Fails when no key action is
// left.
bool PartialOrderReductionMachineAccessor::remove_key_action(unsigned int node)
{
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    for (std::uint32_t b : graph.strong_rule_clique(graph.strong_rule_clique_of_rule(node))) {
        if (!key_actions_.member(b))
            continue;
        key_actions_.remove(b);
        if (!members_.member(b) && add_to_removal(b))
            return true;
    }
    return key_actions_.size() == 0;
}

bool PartialOrderReductionMachineAccessor::remove_dependent_nodes(unsigned int d)
{
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    if (key_actions_.size() == 0)
        return true;
    if (graph.is_guard_node(d)) {
        // A disabled rule may stay while one of its blocking guards does. With two such guards,
        // removing the first takes the count from 2 to 1 and removing the second takes it to 0,
        // which forces the rule out.
        for (std::uint32_t r : graph.strong_rule_sucessors_of_guard(d))
            if (!state_graph_.rule_node_is_enabled(r) && members_.member(r) && blocking_guard_counts_[r] > 0 &&
                --blocking_guard_counts_[r] == 0 && add_to_removal(r))
                return true;
        return false;
    }
    auto predecessors = graph.strong_rule_predecessors_of_rule(d);
    if (predecessors.size() < key_actions_.size() / 2) {
        for (std::uint32_t p : predecessors)
            if (key_actions_.member(p) && remove_key_action(p))
                return true;
    } else {
        // remove_key_action changes the set being walked, so the scan restarts after each hit.
        for (bool found = true; found;) {
            found = false;
            for (unsigned int k : key_actions_)
                if (graph.strong_edge_between(k, d)) {
                    found = true;
                    if (remove_key_action(k))
                        return true;
                    break;
                }
        }
    }
    for (std::uint32_t w : graph.weak_predecessors(d)) {
        if (!state_graph_.rule_node_is_enabled(w) || (!key_actions_.member(w) && !members_.member(w)))
            continue;
        // A key action survives a weak dependency but is no longer a member, so losing key status
        // later removes it completely.
        members_.remove(w);
        if (!key_actions_.member(w) && add_to_removal(w))
            return true;
    }
    for (std::uint32_t g : graph.strong_guard_successors_of_rule(d))
        if (members_.member(g) && add_to_removal(g))
            return true;
    return false;
}

bool PartialOrderReductionMachineAccessor::check_sets() const
{
    return key_actions_.size() != 0;
}

void PartialOrderReductionMachineAccessor::save_set_changes()
{
    // Only the counts need copying here, because main_loop takes fresh snapshots of both sets
    // before the next attempt.
    saved_blocking_guard_counts_ = blocking_guard_counts_;
}

void PartialOrderReductionMachineAccessor::backtrack_set_changes()
{
    members_.restore();
    key_actions_.restore();
    blocking_guard_counts_ = saved_blocking_guard_counts_;
}

} // namespace Corvane::POR
