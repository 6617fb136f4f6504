#pragma once

// The removal reduction: the accessor of a partial-order-reduction machine in
// modes default and precise. In each state it starts from everything that
// matters (every active node of the per-state dependency graph, every enabled
// rule a key action) and tries, one enabled rule at a time, to take the rule
// out. Taking a node out forces further nodes out along the graph's edges; an
// attempt that would take out a node known to be needed, or leave no key
// action, is undone through the index sets' snapshots. What survives is the
// reduced rule set.

#include <cstdint>
#include <deque>
#include <vector>

#include "lts/bit_set.h"
#include "lts/high_level_machine_accessor.h"
#include "lts/index_table_int_set.h"
#include "por/dependency_graph.h"

namespace Corvane::POR {

class PartialOrderReductionMachine;

// One per explorer thread; the machine and its graph are shared read-only and
// must outlive the accessor. The virtual steps let the failures-divergences
// variant change the rules of key removal, initialisation, acceptance and undo.
class PartialOrderReductionMachineAccessor : public HighLevelMachineAccessor {
public:
    PartialOrderReductionMachineAccessor(PartialOrderReductionMachine const& machine, Machine::Properties properties);
    ~PartialOrderReductionMachineAccessor() override;

    void modify_active_rule_set(BitSet& rules) override;

    // The per-state sets, as the last modify_active_rule_set left them.
    DependencyGraph const& state_graph() const { return state_graph_; }
    IndexTableIntSet const& key_actions() const { return key_actions_; }
    IndexTableIntSet const& members() const { return members_; }

protected:
    // The three boolean steps answer true when the attempt has failed.
    virtual bool add_to_removal(unsigned int node);
    virtual bool check_sets() const;
    virtual bool remove_key_action(unsigned int node);
    virtual void initialize();
    virtual void backtrack_set_changes();
    virtual void save_set_changes();

    void setup_sets();
    // Whether a removal was accepted.
    bool main_loop();
    bool remove_dependent_nodes(unsigned int node);

    DependencyGraph state_graph_;
    IndexTableIntSet key_actions_;
    IndexTableIntSet members_;
    BitSet rejected_;
    std::vector<std::uint32_t> blocking_guard_counts_;
    std::vector<std::uint32_t> saved_blocking_guard_counts_;
    std::deque<std::uint32_t> removal_stack_;
};

} // namespace Corvane::POR
