/*
 * Maps each compression's engine operator to a newly made factory, which the caller owns.
 * Operators that need no settings go through SimpleFactory, while diamond, prioritise and the
 * watchdogs have factories of their own that take arguments. The template has no general
 * definition, so asking for an operator without a specialization compiles but fails to link; a new
 * one needs its declaration in the header and its definition here. Operator names stay qualified
 * with Corvane because the compiler's namespace reuses some of them, as with the function Chase().
 */
#include "compressions/engine_operator_factories.h"

#include "compressions/generic_operator_factory.h"
#include "lts/enumerated_machine.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/chase.h"
#include "lts/operators/delay_bisimulate.h"
#include "lts/operators/determinism.h"
#include "lts/operators/diamond.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/failure_watchdog.h"
#include "lts/operators/normalise.h"
#include "lts/operators/prioritise.h"
#include "lts/operators/tau_loop_factor.h"
#include "lts/operators/trace_watchdog.h"

namespace Corvane::ProcessCompiler {

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Chase>()
{
    return std::make_unique<SimpleFactory<Corvane::Chase>>();
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Determinism>()
{
    return std::make_unique<SimpleFactory<Corvane::Determinism>>();
}

// Goes through the function below instead of SimpleFactory, because the diamond factory takes a
// flag; false leaves the factoring step out.
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Diamond>()
{
    return new_diamond_operator_factory(false);
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Enumerate>()
{
    return std::make_unique<SimpleFactory<Corvane::Enumerate>>();
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::LazyEnumerate>()
{
    return std::make_unique<SimpleFactory<Corvane::LazyEnumerate>>();
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Normalise>()
{
    return std::make_unique<SimpleFactory<Corvane::Normalise>>();
}

// Strong, delay and weak bisimulation are separate operator types, so each has its own
// specialization and none is selected by a parameter.
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::StrongBisimulate>()
{
    return std::make_unique<SimpleFactory<Corvane::StrongBisimulate>>();
}

// Tau-loop factoring as a compression by itself. Diamond elimination does not chain this factory;
// it asks for the step through its own flag.
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::TauLoopFactor>()
{
    return std::make_unique<SimpleFactory<Corvane::TauLoopFactor>>();
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::DelayBisimulate>()
{
    return std::make_unique<SimpleFactory<Corvane::DelayBisimulate>>();
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::WeakBisimulate>()
{
    return std::make_unique<SimpleFactory<Corvane::WeakBisimulate>>();
}

std::unique_ptr<Corvane::Operator::Factory> new_diamond_operator_factory(bool factor_first)
{
    return std::make_unique<Corvane::Diamond::Factory>(factor_first);
}

// The overload is chosen by the element type alone, so a call with bare empty braces would be
// ambiguous; pass a typed vector even when it is empty.
std::unique_ptr<Corvane::Operator::Factory> new_prioritise_operator_factory(std::vector<BitSet> const& sets)
{
    return std::make_unique<Corvane::Prioritise::Factory>(sets);
}

// The pairs reach the engine in the order given, with no sorting or removal of duplicates here.
std::unique_ptr<Corvane::Operator::Factory> new_prioritise_operator_factory(
    std::vector<std::pair<unsigned int, unsigned int>> const& pairs)
{
    return std::make_unique<Corvane::Prioritise::Factory>(pairs);
}

// The engine's factory takes a leading flag that is fixed to false here, so callers cannot vary
// it.
std::unique_ptr<Corvane::Operator::Factory> new_trace_watchdog_operator_factory(BitSet const& alphabet,
                                                                                unsigned int event)
{
    return std::make_unique<Corvane::TraceWatchdog::Factory>(false, alphabet, event);
}

// Takes the same arguments as the trace form, so the compiler cannot catch a mix-up of the two;
// the failure factory has no leading flag.
std::unique_ptr<Corvane::Operator::Factory> new_failure_watchdog_operator_factory(BitSet const& alphabet,
                                                                                  unsigned int event)
{
    return std::make_unique<Corvane::FailureWatchdog::Factory>(alphabet, event);
}

} // namespace Corvane::ProcessCompiler
