/*
 * Turns each kind of configurable assertion into its engine check over machines compiled without
 * reduction. Most kinds compile their process or pair through the common helpers and hand the
 * machines straight to the engine assertion. Determinism in FD runs its own Compiler instead,
 * because it needs two related machines from one process. The has-trace check also turns its
 * events into numbers first. The strategy has no state of its own; everything comes from the
 * assertion, the task and the canceller.
 */
#include "assertions/standard_assertion_strategy.h"

#include <memory>
#include <vector>

#include "assertions/property_check_assertions.h"
#include "assertions/refinement_assertion.h"
#include "compiler/compiler.h"
#include "compressions/compression.h"
#include "lts/node.h"
#include "processes/compressed_process.h"
#include "refinement/determinism_assertions.h"
#include "refinement/has_trace_assertion.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

boost::intrusive_ptr<StandardAssertionStrategy> StandardAssertionStrategy::instance()
{
    // The static pointer keeps a reference of its own, so the strategy outlives the assertions
    // that release theirs. The language makes sure that concurrent first calls construct it once.
    static boost::intrusive_ptr<StandardAssertionStrategy> const strategy(new StandardAssertionStrategy());
    return strategy;
}

SessionPrinter& StandardAssertionStrategy::pretty_print(SessionPrinter& printer) const
{
    return printer << "standard";
}

AssertionStrategy::EngineAssertionPtr StandardAssertionStrategy::compile_assertion(RefinementAssertion const& assertion,
                                                                                   Task* task,
                                                                                   Canceller* canceller) const
{
    // The pair holds the SPEC machine first and the implementation second; swapping them would
    // check the refinement the wrong way round.
    MachinePair const machines = compile_process_pair(assertion, task, canceller);
    return new Corvane::RefinementAssertion(semantic_model_for_model(assertion.model()), machines.first,
                                            machines.second, nullptr, nullptr);
}

AssertionStrategy::EngineAssertionPtr StandardAssertionStrategy::compile_assertion(
    DeadlockFreeAssertion const& assertion, Task* task, Canceller* canceller) const
{
    MachinePtr const machine = compile_process(assertion, task, canceller);
    // The termination event comes from the assertion's own session, the one its processes belong
    // to.
    return new Corvane::DeadlockFreeAssertion(semantic_model_for_model(assertion.model()), machine, nullptr,
                                              assertion.session().termination_event());
}

AssertionStrategy::EngineAssertionPtr StandardAssertionStrategy::compile_assertion(
    DeterministicAssertion const& assertion, Task* task, Canceller* canceller) const
{
    // An assertion written with Default also takes this branch, since model() turns it into FD.
    // The F check below needs one machine only.
    if (assertion.model() == FD)
        return compile_failures_divergences_determinism(assertion, task, canceller);
    MachinePtr const machine = compile_process(assertion, task, canceller);
    return new Corvane::LazicDeterministicAssertion(semantic_model_for_model(assertion.model()), machine);
}

// Evaluates the process once and derives both sides from that one object, then compiles them in a
// single run, so the two machines describe the same transformed process.
AssertionStrategy::EngineAssertionPtr StandardAssertionStrategy::compile_failures_divergences_determinism(
    DeterministicAssertion const& assertion, Task* task, Canceller* canceller) const
{
    Compiler compiler(assertion.session(), assertion.model(), task, canceller);
    ProcessPtr process = assertion.process()->evaluate_to_process_strictly(compiler);
    // Each transformation receives the result of the one before: with two of them, the second
    // works on the first one's output.
    for (auto const& transformation : assertion.transformations())
        process = transformation->transform_implementation(process, task, canceller);
    // The determinised form of the process as checked, made after the transformations: under tau priority it
    // determinises the prioritised process (a determinised process may not stand inside prioritise).
    ProcessPtr const specification = new CompressedProcess(Determinise(), process);
    // Both must be added before run, and the same pointers are used afterwards to look up their
    // machines.
    compiler.add_process_to_compile(process);
    compiler.add_process_to_compile(specification);
    compiler.run();

    MachinePtr specification_machine = compiler.machine_for_process(specification);
    MachinePtr machine = compiler.machine_for_process(process);
    // The second round works on compiled machines, in the same order as the first. Each side has
    // its own hook, so a transformation can treat the SPEC machine and the implementation
    // differently.
    for (auto const& transformation : assertion.transformations()) {
        specification_machine =
            transformation->transform_compiled_specification(specification_machine, task, canceller);
        machine = transformation->transform_compiled_implementation(machine, task, canceller);
    }
    // These locals own the root nodes and free them on return; the engine assertion is lent plain
    // pointers to them for its construction.
    std::unique_ptr<Node> const specification_root = specification_machine->root_node();
    std::unique_ptr<Node> const root = machine->root_node();
    return new Corvane::DeterministicAssertion(semantic_model_for_model(FD), specification_machine, machine,
                                               specification_root.get(), root.get());
}

AssertionStrategy::EngineAssertionPtr StandardAssertionStrategy::compile_assertion(
    LivelockFreeAssertion const& assertion, Task* task, Canceller* canceller) const
{
    MachinePtr const machine = compile_process(assertion, task, canceller);
    return new Corvane::DivergenceFreeAssertion(semantic_model_for_model(assertion.model()), machine, nullptr);
}

AssertionStrategy::EngineAssertionPtr StandardAssertionStrategy::compile_assertion(HasTraceAssertion const& assertion,
                                                                                   Task* task,
                                                                                   Canceller* canceller) const
{
    // An exception while the trace is evaluated leaves before any process is compiled.
    std::unique_ptr<std::vector<EventPtr>> const events =
        assertion.trace()->evaluate_to_sequence(assertion.session(), canceller);
    // Order and repeats are kept, because the trace is a sequence: if the session numbers a as 5
    // and b as 7, the trace a, b, a becomes 5, 7, 5. An empty trace gives an empty vector.
    std::vector<unsigned int> trace;
    trace.reserve(events->size());
    for (EventPtr const& event : *events)
        trace.push_back(assertion.session().compile_event(event));
    MachinePtr const machine = compile_process(assertion, task, canceller);
    return new Corvane::HasTraceAssertion(semantic_model_for_model(assertion.model()), machine, trace);
}

} // namespace Corvane::ProcessCompiler
