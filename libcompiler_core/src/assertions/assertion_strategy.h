#pragma once

// How a compiler assertion becomes an engine assertion: which processes are
// evaluated, how they are transformed and compressed, how the process compiler
// runs over them and which engine check is built over the machines. This file
// holds the interface of every strategy and the compilation of an assertion's
// processes that the strategies share; the standard and the partial order
// reduction strategies implement it.

#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "lts/machine.h"
#include "pretty_printer/session_printer.h"
#include "refinement/assertion.h"
#include "runtime/atomic_reference_counted.h"

namespace Corvane {
class Canceller;
class Task;
} // namespace Corvane

namespace Corvane::ProcessCompiler {

class Compiler;
class DeadlockFreeAssertion;
class DeterministicAssertion;
class HasTraceAssertion;
class LivelockFreeAssertion;
class PropertyCheckAssertion;
class RefinementAssertion;

// Shared through intrusive pointers. A strategy holds no per-check state and
// never changes once made, so any thread may compile any assertion with it;
// each compile makes its own compiler. The count comes first so that releasing
// the last reference deletes the object through its own address.
class AssertionStrategy : public AtomicReferenceCounted, public SessionPrintable {
public:
    using EngineAssertionPtr = boost::intrusive_ptr<Corvane::Assertion>;
    // The SPEC process's machine first, then the implementation's.
    using MachinePair = std::pair<MachinePtr, MachinePtr>;

    // Each throws the compiler's errors and CancelledException; the assertion is left as it was.
    virtual EngineAssertionPtr compile_assertion(RefinementAssertion const& assertion, Task* task,
                                                 Canceller* canceller) const = 0;
    virtual EngineAssertionPtr compile_assertion(DeadlockFreeAssertion const& assertion, Task* task,
                                                 Canceller* canceller) const = 0;
    virtual EngineAssertionPtr compile_assertion(DeterministicAssertion const& assertion, Task* task,
                                                 Canceller* canceller) const = 0;
    virtual EngineAssertionPtr compile_assertion(LivelockFreeAssertion const& assertion, Task* task,
                                                 Canceller* canceller) const = 0;
    virtual EngineAssertionPtr compile_assertion(HasTraceAssertion const& assertion, Task* task,
                                                 Canceller* canceller) const = 0;

    // The SPEC process and the implementation, evaluated and transformed
    // (the SPEC side normalised last), compiled in the refinement's model,
    // and their machines transformed.
    MachinePair compile_process_pair(RefinementAssertion const& assertion, Task* task, Canceller* canceller) const;
    MachinePair compile_process_pair(Compiler& compiler, RefinementAssertion const& assertion) const;
    // The process, evaluated and transformed as an implementation, compiled in
    // the assertion's model (the default resolved), and its machine transformed.
    MachinePtr compile_process(PropertyCheckAssertion const& assertion, Task* task, Canceller* canceller) const;
    MachinePtr compile_process(Compiler& compiler, PropertyCheckAssertion const& assertion) const;
};

} // namespace Corvane::ProcessCompiler
