#pragma once

// The iterative reduction: the accessor of a partial-order-reduction machine
// in mode hybrid. It grows a stubborn set from one cheap key action (what the
// key action strongly affects, then the closure under the dependency graph,
// one blocking guard per disabled rule) in a single pass with no undo, so it
// costs less per state than the removal reduction and usually reduces less.

#include <cstdint>
#include <deque>

#include "lts/bit_set.h"
#include "lts/high_level_machine_accessor.h"
#include "por/dependency_graph.h"

namespace Corvane::POR {

class PartialOrderReductionMachine;

// One per explorer thread; the machine and its graph are shared read-only and
// must outlive the accessor.
class IterativePartialOrderReductionMachineAccessor : public HighLevelMachineAccessor {
public:
    IterativePartialOrderReductionMachineAccessor(PartialOrderReductionMachine const& machine,
                                                  Machine::Properties properties);
    ~IterativePartialOrderReductionMachineAccessor() override;

    void modify_active_rule_set(BitSet& rules) override;

    DependencyGraph const& state_graph() const { return state_graph_; }
    BitSet const& stubborn_set() const { return stubborn_set_; }
    // Nodes this accessor left unreduced because a disabled rule in the set
    // had no active guard to keep it disabled.
    std::uint64_t unguarded_states() const { return unguarded_states_; }

protected:
    virtual void add_to_set(unsigned int node);
    virtual unsigned int node_to_make_key_action() const;
    // False when the rule on top of the stack has no active guard.
    bool satisfy_disabled_rules();

    DependencyGraph state_graph_;
    std::deque<std::uint32_t> pending_;
    std::deque<std::uint32_t> pending_disabled_;
    BitSet stubborn_set_;
    std::uint64_t unguarded_states_ = 0;
};

} // namespace Corvane::POR
