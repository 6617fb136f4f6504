#pragma once

// The strategy every configurable assertion starts with: the processes are
// compiled as they are (a refinement's SPEC side normalised) and the
// engine check of the assertion's kind is built over their machines.

#include "assertions/assertion_strategy.h"

namespace Corvane::ProcessCompiler {

// One process-wide instance, made on first use and kept until exit; immutable,
// so any thread may use it.
class StandardAssertionStrategy : public AssertionStrategy {
public:
    // The shared instance; thread-safe.
    static boost::intrusive_ptr<StandardAssertionStrategy> instance();

    // "standard".
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

    EngineAssertionPtr compile_assertion(RefinementAssertion const& assertion, Task* task,
                                         Canceller* canceller) const override;
    EngineAssertionPtr compile_assertion(DeadlockFreeAssertion const& assertion, Task* task,
                                         Canceller* canceller) const override;
    // In FD the process against its own determinisation; in F two copies of it in lock step.
    EngineAssertionPtr compile_assertion(DeterministicAssertion const& assertion, Task* task,
                                         Canceller* canceller) const override;
    EngineAssertionPtr compile_assertion(LivelockFreeAssertion const& assertion, Task* task,
                                         Canceller* canceller) const override;
    // The trace's events are numbered by the session before the process is compiled.
    EngineAssertionPtr compile_assertion(HasTraceAssertion const& assertion, Task* task,
                                         Canceller* canceller) const override;

private:
    EngineAssertionPtr compile_failures_divergences_determinism(DeterministicAssertion const& assertion, Task* task,
                                                                Canceller* canceller) const;
};

} // namespace Corvane::ProcessCompiler
