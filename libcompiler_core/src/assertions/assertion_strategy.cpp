/*
 * Turns an assertion's processes into machines in a fixed order: evaluate them, let the
 * transformations rewrite them, register them, run the compiler, then let the transformations
 * rewrite the machines. The overloads that take a task build a local compiler from the assertion's
 * session and model and delegate to those that take a compiler, which pass its task and canceller
 * on to the transformations.
 */
#include "assertions/assertion_strategy.h"

#include "assertions/property_check_assertions.h"
#include "assertions/refinement_assertion.h"
#include "compiler/compiler.h"
#include "compressions/compression.h"
#include "processes/compressed_process.h"

namespace Corvane::ProcessCompiler {

AssertionStrategy::MachinePair AssertionStrategy::compile_process_pair(RefinementAssertion const& assertion, Task* task,
                                                                       Canceller* canceller) const
{
    Compiler compiler(assertion.session(), assertion.model(), task, canceller);
    return compile_process_pair(compiler, assertion);
}

AssertionStrategy::MachinePair AssertionStrategy::compile_process_pair(Compiler& compiler,
                                                                       RefinementAssertion const& assertion) const
{
    ProcessPtr specification = assertion.specification()->evaluate_to_process_strictly(compiler);
    ProcessPtr implementation = assertion.implementation()->evaluate_to_process_strictly(compiler);
    // Each transformation receives the previous one's output, so list order matters: A then B
    // gives B(A(process)).
    for (auto const& transformation : assertion.transformations()) {
        specification = transformation->transform_specification(specification, compiler.task(), compiler.canceller());
        implementation =
            transformation->transform_implementation(implementation, compiler.task(), compiler.canceller());
    }
    // Wrapped after the loop, so transformations see the specification without Normalise. The
    // variable is reassigned because the machine is later looked up by this wrapped process.
    specification = new CompressedProcess(Normalise(), specification);
    // Both sides are registered before the single run, which compiles them together.
    compiler.add_process_to_compile(specification);
    compiler.add_process_to_compile(implementation);
    compiler.run();

    MachinePair machines(compiler.machine_for_process(specification), compiler.machine_for_process(implementation));
    // The machines pass through the transformations in the same forward order as the processes
    // did, not in reverse.
    for (auto const& transformation : assertion.transformations()) {
        machines.first =
            transformation->transform_compiled_specification(machines.first, compiler.task(), compiler.canceller());
        machines.second =
            transformation->transform_compiled_implementation(machines.second, compiler.task(), compiler.canceller());
    }
    return machines;
}

MachinePtr AssertionStrategy::compile_process(PropertyCheckAssertion const& assertion, Task* task,
                                              Canceller* canceller) const
{
    Compiler compiler(assertion.session(), assertion.model(), task, canceller);
    return compile_process(compiler, assertion);
}

MachinePtr AssertionStrategy::compile_process(Compiler& compiler, PropertyCheckAssertion const& assertion) const
{
    // A property check has no specification side, so only the implementation hooks apply and no
    // Normalise is added.
    ProcessPtr process = assertion.process()->evaluate_to_process_strictly(compiler);
    for (auto const& transformation : assertion.transformations())
        process = transformation->transform_implementation(process, compiler.task(), compiler.canceller());
    compiler.add_process_to_compile(process);
    compiler.run();

    // The key is the transformed process, the one registered above, not the one first evaluated.
    MachinePtr machine = compiler.machine_for_process(process);
    for (auto const& transformation : assertion.transformations())
        machine = transformation->transform_compiled_implementation(machine, compiler.task(), compiler.canceller());
    return machine;
}

} // namespace Corvane::ProcessCompiler
