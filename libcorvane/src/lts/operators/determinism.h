#pragma once

// Determinisation: a compression that makes an explicit machine deterministic
// by fixed choices instead of by subsets. Internal steps are followed along
// the first tau transition of each state, every stable state keeps only its
// first minimal acceptance, and of the transitions on one event only the first
// survives. Chases that run into a cycle all lead to one shared state with
// nothing to offer.

#include <string>

#include "lts/operators/operator.h"

namespace Corvane {

class EnumeratedMachineAccessor;

// One application on the calling thread; see Operator. The result has no tau,
// at most one transition per event from each state and one minimal acceptance
// per state (none for the state of diverging chases).
class Determinism : public EnumeratedOperator {
public:
    using EnumeratedOperator::EnumeratedOperator;
    ~Determinism() override;

    boost::intrusive_ptr<Machine> execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                        Canceller* canceller) override;
    std::string operator_verb() const override { return "Determinising"; }
    AlteredMachine::AlterationType alteration_type() const override
    {
        return AlteredMachine::AlterationType::Determinism;
    }

    // Marks a chase that ran into a cycle.
    static constexpr unsigned int no_state = 0xFFFFFFFFu;

private:
    // Follows first tau transitions from the state: the stable state reached,
    // or no_state when the walk comes back to a state it has seen.
    static unsigned int chase_taus(EnumeratedMachineAccessor& accessor, unsigned int state);
};

} // namespace Corvane
