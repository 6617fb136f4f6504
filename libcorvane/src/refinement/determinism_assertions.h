#pragma once

// The determinism checks, both reduced to refinement: against a deterministic
// form of the same process (failures-divergences), and Lazic's construction of
// two copies of the process in lock step against a SPEC process of doubled
// events (failures). Each maps its refinement counterexamples to determinism
// counterexamples that show the process performing and refusing one event
// after one trace.

#include <memory>

#include "lts/bit_set.h"
#include "refinement/refinement_assertion.h"

namespace Corvane {

// The implementation checked against a deterministic SPEC form of it (the
// compiler determinises the process for the SPEC side). Calling rules as
// RefinementAssertion.
class DeterministicAssertion : public ModifyingRefinementAssertion {
public:
    using ModifyingRefinementAssertion::ModifyingRefinementAssertion;
    ~DeterministicAssertion() override;

protected:
    std::unique_ptr<Counterexample> modify_counterexample(RefinementCounterexample const& counterexample, Task* task,
                                                          Canceller* canceller) const override;
};

// Lazic's construction over one process's machine. Calling rules as RefinementAssertion.
class LazicDeterministicAssertion : public ModifyingRefinementAssertion {
public:
    LazicDeterministicAssertion(SemanticModel const& model, MachinePtr const& machine);
    ~LazicDeterministicAssertion() override;

    // After each visible event the same event must be accepted once more;
    // between such pairs anything may be refused.
    static MachinePtr make_deterministic_spec_machine(BitSet const& alphabet);
    // Two copies of the machine (one machine object), each behind a gate that
    // lets one visible event through until both reopen together, and an
    // alternator that makes every visible event come twice. A copy moves
    // internally only while its gate is open.
    static MachinePtr make_deterministic_impl_machine(MachinePtr const& machine);

protected:
    std::unique_ptr<Counterexample> modify_counterexample(RefinementCounterexample const& counterexample, Task* task,
                                                          Canceller* canceller) const override;
};

} // namespace Corvane
