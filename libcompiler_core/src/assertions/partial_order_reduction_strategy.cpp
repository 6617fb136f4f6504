/*
 * Builds engine checks over a reduced form of the implementation machine. Each supported kind
 * first refuses models it cannot handle, then compiles its processes, and then passes the machine
 * to reduce, which picks a reduction, compiles it and wraps it for counterexamples. A refinement
 * puts a watchdog product between compiling and reducing. The plain reduction serves T refinements
 * and F deadlock checks, and the failures-divergences one serves the rest. The strategy holds
 * nothing but its mode, so compiles share no changing state.
 */
#include "assertions/partial_order_reduction_strategy.h"

#include <array>
#include <memory>

#include "assertions/property_check_assertions.h"
#include "assertions/refinement_assertion.h"
#include "errors/strategy_errors.h"
#include "lts/node.h"
#include "lts/semantic_model.h"
#include "por/failures_divergences_partial_order_reduction_machine.h"
#include "refinement/counterexamples/counterexample_eliding_machine.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"
#include "refinement/trace_watchdog_refinement_assertion.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

namespace {

void throw_if_cancelled(Canceller* canceller)
{
    // A null canceller means there is nothing to ask, so the compile simply goes on.
    if (canceller != nullptr)
        canceller->throw_if_cancelled();
}

} // namespace

boost::intrusive_ptr<PartialOrderReductionStrategy> PartialOrderReductionStrategy::instance(Mode mode)
{
    using Strategy = boost::intrusive_ptr<PartialOrderReductionStrategy>;
    // Made in the order fast, hybrid, precise, standard; indexed by mode.
    static std::array<Strategy, 4> const strategies = [] {
        std::array<Strategy, 4> made;
        // Each strategy is stored under its own mode's number, so the loop order has no effect on
        // lookups. The four modes must be numbered 0 to 3 without repeats, or a slot would stay
        // null or a write would fall outside the array.
        for (Mode m : {Mode::fast, Mode::hybrid, Mode::precise, Mode::standard})
            made[static_cast<std::size_t>(m)] = new PartialOrderReductionStrategy(m);
        return made;
    }();
    // A mode cast from the number 4 fails here, since 4 is not below the table size of 4.
    CORVANE_ASSERT(static_cast<std::size_t>(mode) < strategies.size());
    return strategies[static_cast<std::size_t>(mode)];
}

SessionPrinter& PartialOrderReductionStrategy::pretty_print(SessionPrinter& printer) const
{
    return printer << "partial order reduce";
}

AssertionStrategy::EngineAssertionPtr PartialOrderReductionStrategy::compile_assertion(
    RefinementAssertion const& assertion, Task* task, Canceller* canceller) const
{
    // Tested before anything is compiled, so a refused model costs no compile work.
    if (!is_supported_model(assertion.model()))
        throw UnsupportedSemanticModelForAssertionWithStrategyError(*this, assertion, assertion.model());
    MachinePair const machines = compile_process_pair(assertion, task, canceller);

    // The watchdog's event must not clash with an event of either machine, so the search runs over
    // the union. With alphabets {2, 3} and {3, 5} the union is {2, 3, 5}; the SPEC side alone
    // would make 5 look free.
    BitSet alphabet = machines.first->alphabet(false);
    alphabet.setunion(machines.second->alphabet(false));
    unsigned int const watchdog_event = find_lowest_free_event(alphabet);
    MachinePtr check;
    {
        // The root node is lent to the construction by reference and released at the end of this
        // block, before the reduction starts.
        std::unique_ptr<Node> const specification_root = machines.first->root_node();
        check = TraceWatchdogRefinementAssertion::construct_trace_watchdog_check(
            machines.first, *specification_root, true, machines.second, watchdog_event, task, canceller);
    }
    // Stops a cancelled compile before the costly reduction of the product.
    throw_if_cancelled(canceller);
    // Component 0 of the reduction machine is the watchdog product, whose component 1 is the implementation.
    MachinePtr const reduced = reduce(assertion, check, assertion.model() == T, {0, 1}, task, canceller);
    // The SPEC machine goes in unreduced; the implementation takes part only through the reduced
    // product.
    return new Corvane::RefinementAssertion(semantic_model_for_model(assertion.model()), machines.first, reduced,
                                            nullptr, nullptr);
}

AssertionStrategy::EngineAssertionPtr PartialOrderReductionStrategy::compile_assertion(
    DeadlockFreeAssertion const& assertion, Task* task, Canceller* canceller) const
{
    // Default has already been resolved to FD by model(), so an assertion written without a model
    // passes the next test.
    SemanticModel const model = assertion.model();
    if (model != F && model != FD)
        throw UnsupportedSemanticModelForAssertionWithStrategyError(*this, assertion, model);
    MachinePtr const machine = compile_process(assertion, task, canceller);
    // The path has one step because the process machine is itself component 0 of the reduction,
    // with no product around it.
    MachinePtr const reduced = reduce(assertion, machine, model == F, {0}, task, canceller);
    return new Corvane::DeadlockFreeAssertion(semantic_model_for_model(model), reduced, nullptr,
                                              assertion.session().termination_event());
}

AssertionStrategy::EngineAssertionPtr PartialOrderReductionStrategy::compile_assertion(
    DeterministicAssertion const& assertion, Task*, Canceller*) const
{
    // Refused before the process is evaluated, whatever the model or mode.
    throw UnsupportedAssertionForStrategyError(*this, assertion);
}

AssertionStrategy::EngineAssertionPtr PartialOrderReductionStrategy::compile_assertion(
    LivelockFreeAssertion const& assertion, Task* task, Canceller* canceller) const
{
    SemanticModel const model = assertion.model();
    if (model != FD)
        throw UnsupportedSemanticModelForAssertionWithStrategyError(*this, assertion, model);
    MachinePtr const machine = compile_process(assertion, task, canceller);
    // Only FD reaches this point, so the plain reduction is never chosen here.
    MachinePtr const reduced = reduce(assertion, machine, false, {0}, task, canceller);
    return new Corvane::DivergenceFreeAssertion(semantic_model_for_model(model), reduced, nullptr);
}

MachinePtr PartialOrderReductionStrategy::reduce(Assertion const& assertion, MachinePtr const& machine, bool plain,
                                                 std::vector<unsigned int> const& path, Task* task,
                                                 Canceller* canceller) const
{
    // Must come before the root node and the reduction are made, as the reduction is only built
    // for machines that pass.
    if (!POR::PartialOrderReductionMachine::supports_machine(machine))
        throw UnsupportedMachineForStrategyError(*this, assertion, machine);
    boost::intrusive_ptr<POR::PartialOrderReductionMachine> reduction;
    {
        // The root is needed only while the reduction is constructed; the scope frees it before
        // the long compile.
        std::unique_ptr<Node> const root = machine->root_node();
        if (plain)
            reduction = new POR::PartialOrderReductionMachine(machine, *root, mode_);
        else
            reduction = new POR::FailuresDivergencesPartialOrderReductionMachine(machine, *root, mode_);
    }
    reduction->compile(task, canceller);
    // Should compile return after a cancellation instead of throwing, this keeps the reduction
    // from being wrapped and handed on.
    throw_if_cancelled(canceller);
    return new CounterexampleElidingMachine(reduction, path);
}

} // namespace Corvane::ProcessCompiler
