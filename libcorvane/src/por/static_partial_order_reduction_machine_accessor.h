#pragma once

// The accessor of a partial-order-reduction machine in mode fast: in each
// state it keeps the rules of the best precomputed candidate that is a
// stubborn set there, or every rule when none is.

#include <vector>

#include "lts/high_level_machine_accessor.h"
#include "por/candidate_stubborn_set.h"
#include "por/dependency_graph.h"

namespace Corvane::POR {

class PartialOrderReductionMachine;

// The accessor of mode fast. One per explorer thread; the machine must outlive it.
class StaticPartialOrderReductionMachineAccessor : public HighLevelMachineAccessor {
public:
    StaticPartialOrderReductionMachineAccessor(PartialOrderReductionMachine const& machine,
                                               Machine::Properties properties);
    ~StaticPartialOrderReductionMachineAccessor() override;

    void modify_active_rule_set(BitSet& rules) override;

private:
    DependencyGraph state_graph_;
    std::vector<CandidateStubbornSet> const* candidates_;
};

} // namespace Corvane::POR
