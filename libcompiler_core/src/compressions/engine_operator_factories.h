#pragma once

// The engine operator factory behind each compression of the compiler. Kept in
// one place so that the compressions need not know how each engine operator is
// made; the definitions hand out the engine's factories.

#include <memory>
#include <utility>
#include <vector>

#include "lts/bit_set.h"
#include "lts/operators/operator.h"

namespace Corvane {
// The engine operators of the parameterless compressions.
class Chase;
class Determinism;
class Diamond;
class Enumerate;
class LazyEnumerate;
class Normalise;
class TauLoopFactor;
class StrongBisimulate;
class DelayBisimulate;
class WeakBisimulate;
} // namespace Corvane

namespace Corvane::ProcessCompiler {

// A new factory of the engine operator Op, made from the model, machine and root alone.
template <class Op>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory();

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Chase>();
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Determinism>();
// Diamond elimination without tau-loop factoring first.
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Diamond>();
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Enumerate>();
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::LazyEnumerate>();
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Normalise>();
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::StrongBisimulate>();
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::TauLoopFactor>();
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::DelayBisimulate>();
template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::WeakBisimulate>();

// Diamond elimination, after tau-loop factoring when factor_first is set.
std::unique_ptr<Corvane::Operator::Factory> new_diamond_operator_factory(bool factor_first);

// The prioritise operator's factory in its set form and its pair form.
std::unique_ptr<Corvane::Operator::Factory> new_prioritise_operator_factory(std::vector<BitSet> const& sets);
std::unique_ptr<Corvane::Operator::Factory> new_prioritise_operator_factory(
    std::vector<std::pair<unsigned int, unsigned int>> const& pairs);

// The watchdog operators: they signal the event once the machine leaves the
// trace (respectively failure) behaviour of the watched alphabet.
std::unique_ptr<Corvane::Operator::Factory> new_trace_watchdog_operator_factory(BitSet const& alphabet,
                                                                                unsigned int event);
std::unique_ptr<Corvane::Operator::Factory> new_failure_watchdog_operator_factory(BitSet const& alphabet,
                                                                                  unsigned int event);

} // namespace Corvane::ProcessCompiler
