#pragma once

// Whether a process has a trace: the process is composed with a machine that
// performs exactly the trace, and the composition is checked against a SPEC
// machine that follows the trace. In the traces model the check passes when
// that refinement fails (the whole trace can happen); in the failures models
// it passes when the refinement holds (the process never refuses the next
// event of the trace, nor diverges in failures-divergences, before the trace
// is complete).

#include <memory>
#include <vector>

#include "refinement/refinement_assertion.h"

namespace Corvane {

// Calling rules as RefinementAssertion. Counterexamples describe the process
// as supplied, not the composition.
class HasTraceAssertion : public ModifyingRefinementAssertion {
public:
    HasTraceAssertion(SemanticModel const& model, MachinePtr const& machine, std::vector<unsigned int> const& trace);
    ~HasTraceAssertion() override;

protected:
    bool execute_check(Task* task, Canceller* canceller) override;
    bool execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller) override;
    std::unique_ptr<Counterexample> modify_counterexample(RefinementCounterexample const& counterexample, Task* task,
                                                          Canceller* canceller) const override;

private:
    // Every process has the empty trace: in the traces model that check passes
    // at once and builds no composition.
    bool trivially_passes_;
};

} // namespace Corvane
