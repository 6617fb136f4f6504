#pragma once

// Tau-loop factoring: every strongly connected component of the tau
// transitions of an explicit machine becomes one state, so that the factored
// machine has no tau cycles. A collapsed cycle is divergent, and so is every
// state that reaches a divergent one by tau; divergent components carry no
// minimal acceptances. The delay and weak bisimulations and diamond
// elimination factor their input first.

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "lts/bit_set.h"
#include "lts/enumerated_machine_divergences.h"
#include "lts/operators/operator.h"

namespace Corvane {

class EnumeratedMachineAccessor;

// One application on the calling thread; see Operator. The search over the
// tau graph is iterative (Tarjan's algorithm with an explicit work stack), so
// its depth is bounded by memory, not by the call stack. Output states are
// numbered in the order their components complete: a component comes after
// every component it reaches by tau.
class TauLoopFactor : public EnumeratedOperator {
public:
    static constexpr unsigned int INVALID_STATE = 0xFFFFFFFFu;

    using EnumeratedOperator::EnumeratedOperator;
    ~TauLoopFactor() override;

    boost::intrusive_ptr<Machine> execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                        Canceller* canceller) override;
    // Each output state to the input states of its component, ascending.
    std::unique_ptr<InterMachineNodeRelation> create_enumerated_node_map(
        boost::intrusive_ptr<Machine> const& result) override;
    std::string operator_verb() const override { return "Tau loop factoring"; }
    AlteredMachine::AlterationType alteration_type() const override
    {
        return AlteredMachine::AlterationType::TauLoopFactor;
    }

private:
    // (state, index of the tau transition being followed in the table)
    using WorkStack = std::vector<std::pair<unsigned int, unsigned int>>;

    bool cancelled() const;
    void find_sccs();
    void visit_node(unsigned int root);
    // Numbers the state and puts it on the component stack. True when it has
    // tau transitions to follow; otherwise it is completed as a component of its own.
    bool push_onto_stack(unsigned int state, WorkStack& work);
    // Whether the state alone is divergent: marked so, explicitly divergent or with a tau self-loop.
    bool divergent_on_its_own(unsigned int state) const;
    // Every state on the component stack reaches the current state by tau.
    // Marked states form the bottom of the stack, so the walk stops at the first one.
    void mark_stack_divergent();
    void start_scc(bool divergent);
    void pop_to_scc();
    void finalise_scc();
    void construct_machine();

    TabularEnumeratedMachine* input_ = nullptr;
    std::unique_ptr<EnumeratedMachineAccessor> accessor_;
    boost::intrusive_ptr<MutableEnumeratedMachine> output_;
    EnumeratedMachineWithAcceptances* output_acceptances_ = nullptr;
    EnumeratedMachineWithDivergences* output_divergences_ = nullptr;
    bool acceptances_needed_ = false;
    bool divergences_needed_ = false;
    Canceller* canceller_ = nullptr;
    unsigned int visit_counter_ = 0;
    std::vector<unsigned int> index_;
    std::vector<unsigned int> lowlink_;
    std::deque<unsigned int> component_stack_;
    std::vector<bool> on_stack_;
    std::vector<bool> divergent_;
    std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> component_acceptances_;
    bool component_divergent_ = false;
    unsigned int component_counter_ = 0;
    std::vector<unsigned int> component_of_state_;
};

} // namespace Corvane
