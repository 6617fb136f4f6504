#pragma once

// Delay and weak bisimulation: the partition refinement of the strong
// bisimulation over tau closures. Both first collapse tau cycles (tau-loop
// factoring), then compare states on what they offer after any number of
// internal steps: delay bisimulation matches a visible event preceded by
// internal steps (tau* a), weak bisimulation one also followed by them
// (tau* a tau*). The quotient keeps the factored machine's transitions between
// classes and drops internal steps inside a class.

#include <memory>
#include <string>
#include <vector>

#include "lts/operators/bisimulate.h"

namespace Corvane {

// One application on the calling thread; see Operator. Local information and
// afters are accumulated along a topological order of the tau graph, tau
// successors first, so each tau transition is followed once per computation.
class DelayBisimulate : public StrongBisimulate {
public:
    using StrongBisimulate::StrongBisimulate;
    ~DelayBisimulate() override;

    boost::intrusive_ptr<Machine> execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                        Canceller* canceller) override;
    // The classes to the states of the machine the operator was given, through
    // the factoring; null without node maps.
    std::unique_ptr<InterMachineNodeRelation> create_enumerated_node_map(
        boost::intrusive_ptr<Machine> const& result) override;
    std::string operator_verb() const override { return "Delay bisimulating"; }
    AlteredMachine::AlterationType alteration_type() const override
    {
        return AlteredMachine::AlterationType::DelayBisimulate;
    }
    bool should_attempt_delabel() const override { return true; }
    // Only when neither the factoring nor the quotient merged any states.
    bool paths_are_one_one() const override;

    void setup_node_information() override;
    boost::intrusive_ptr<Machine> construct_machine() override;
    std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> construct_min_accs(unsigned int block,
                                                                               unsigned int state) const override;
    void recompute_afters_internal() override;

    // Fills the topological order of the tau graph and each state's position in it.
    void topo_sort();

protected:
    // Marks the state, records its position; whether it was unmarked.
    bool mark(unsigned int state);
    // The marked states (their positions recorded by mark) in topological order.
    std::vector<unsigned int> marked_in_topological_order();
    // Adds to the state's sets the classes its tau successors reach on each of
    // their events; the tau set too (without the state's own class) when asked.
    void inherit_from_tau_successors(unsigned int state, bool with_tau);
    // The state's tau transitions as table indices.
    std::pair<unsigned int, unsigned int> tau_range(unsigned int state) const;

    std::vector<unsigned int> topological_order_;
    std::vector<unsigned int> position_;
    std::vector<std::vector<unsigned int>> visible_predecessors_;
    std::vector<std::vector<unsigned int>> tau_predecessors_;
    boost::intrusive_ptr<Machine> factored_machine_;
    InterMachineNodeRelation const* factor_relation_ = nullptr;
    // Positions of the states marked since the last recomputation.
    std::vector<unsigned int> marked_positions_;
    unsigned int input_state_count_ = 0;
};

// Weak bisimulation: as the delay bisimulation, with internal steps also after the visible event.
class WeakBisimulate : public DelayBisimulate {
public:
    using DelayBisimulate::DelayBisimulate;

    std::string operator_verb() const override { return "Weakly bisimulating"; }
    AlteredMachine::AlterationType alteration_type() const override
    {
        return AlteredMachine::AlterationType::WeakBisimulate;
    }
    void recompute_afters_internal() override;
};

} // namespace Corvane
