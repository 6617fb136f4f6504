#pragma once

// Trace refinement decided through a trace watchdog of the SPEC side: the
// check machine runs the watchdog beside the implementation and can perform
// the watchdog event exactly when the implementation has left the SPEC
// side's traces; the assertion checks, in the traces model, that a machine
// never performs that event, and maps its counterexamples back to trace
// counterexamples of the SPEC side and the implementation.

#include <memory>
#include <vector>

#include "lts/bit_set.h"
#include "lts/mutable_enumerated_machine.h"
#include "refinement/refinement_assertion.h"

namespace Corvane {

// The machine under test holds the check machine at the end of the component
// path (empty: it is the check machine). Calling rules as RefinementAssertion.
class TraceWatchdogRefinementAssertion : public ModifyingRefinementAssertion {
public:
    TraceWatchdogRefinementAssertion(MachinePtr const& machine, unsigned int watchdog_event,
                                     std::vector<unsigned int> const& component_path);
    ~TraceWatchdogRefinementAssertion() override;

    // One state with a loop on every event of the alphabet but the watchdog event.
    static boost::intrusive_ptr<MutableEnumeratedMachine> construct_watchdog_specification(unsigned int watchdog_event,
                                                                                           BitSet const& alphabet);
    // The compiled check machine; null when the canceller was cancelled. The
    // watchdog event must be one neither machine uses.
    static MachinePtr construct_trace_watchdog_check(MachinePtr const& specification, Node const& specification_root,
                                                     bool already_normal, MachinePtr const& implementation,
                                                     unsigned int watchdog_event, Task* task, Canceller* canceller);

protected:
    std::unique_ptr<Counterexample> modify_counterexample(RefinementCounterexample const& counterexample, Task* task,
                                                          Canceller* canceller) const override;

private:
    std::vector<unsigned int> component_path_;
};

} // namespace Corvane
