#include "compressions/engine_operator_factories.h"

#include "compressions/generic_operator_factory.h"
#include "lts/enumerated_machine.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/delay_bisimulate.h"
#include "lts/operators/determinism.h"
#include "lts/operators/normalise.h"
#include "lts/operators/prioritise.h"

namespace Corvane::ProcessCompiler {

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Determinism>()
{
    return std::make_unique<SimpleFactory<Corvane::Determinism>>();
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Normalise>()
{
    return std::make_unique<SimpleFactory<Corvane::Normalise>>();
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::StrongBisimulate>()
{
    return std::make_unique<SimpleFactory<Corvane::StrongBisimulate>>();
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

std::unique_ptr<Corvane::Operator::Factory> new_prioritise_operator_factory(std::vector<BitSet> const& sets)
{
    return std::make_unique<Corvane::Prioritise::Factory>(sets);
}

std::unique_ptr<Corvane::Operator::Factory>
new_prioritise_operator_factory(std::vector<std::pair<unsigned int, unsigned int>> const& pairs)
{
    return std::make_unique<Corvane::Prioritise::Factory>(pairs);
}

} // namespace Corvane::ProcessCompiler
