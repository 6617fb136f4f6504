#pragma once

// The partial order reduction strategy: the implementation side of a check is
// compiled into a reduction machine, which explores fewer interleavings of
// independent components, wrapped so that counterexamples come out in terms of
// the user's own machines. A refinement reduces the product of the
// implementation with a watchdog of the SPEC process; deadlock and divergence
// freedom reduce the process itself. Determinism is refused; has-trace is
// compiled as by the standard strategy.

#include <vector>

#include "assertions/standard_assertion_strategy.h"
#include "por/partial_order_reduction_machine.h"

namespace Corvane::ProcessCompiler {

class Assertion;

// One process-wide instance per reduction mode, made on first use and kept
// until exit; immutable, so any thread may use it.
class PartialOrderReductionStrategy : public StandardAssertionStrategy {
public:
    using Mode = POR::PartialOrderReductionMachine::Mode;

    explicit PartialOrderReductionStrategy(Mode mode) : mode_(mode) {}

    // The shared instance for the mode; the first call makes all four. Thread-safe.
    static boost::intrusive_ptr<PartialOrderReductionStrategy> instance(Mode mode);

    Mode mode() const { return mode_; }
    // "partial order reduce".
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

    // In T, F or FD.
    EngineAssertionPtr compile_assertion(RefinementAssertion const& assertion, Task* task,
                                         Canceller* canceller) const override;
    // In F or FD.
    EngineAssertionPtr compile_assertion(DeadlockFreeAssertion const& assertion, Task* task,
                                         Canceller* canceller) const override;
    // Always throws UnsupportedAssertionForStrategyError.
    EngineAssertionPtr compile_assertion(DeterministicAssertion const& assertion, Task* task,
                                         Canceller* canceller) const override;
    // In FD only.
    EngineAssertionPtr compile_assertion(LivelockFreeAssertion const& assertion, Task* task,
                                         Canceller* canceller) const override;
    using StandardAssertionStrategy::compile_assertion;

private:
    // The reduction of the machine from its root (the failures-divergences one
    // unless plain is set), compiled and wrapped in an eliding machine with
    // the path. Throws when the machine is not supported or when cancelled.
    MachinePtr reduce(Assertion const& assertion, MachinePtr const& machine, bool plain,
                      std::vector<unsigned int> const& path, Task* task, Canceller* canceller) const;

    Mode mode_;
};

} // namespace Corvane::ProcessCompiler
