#include "compressions/engine_operator_factories.h"

#include <string>

#include "compressions/generic_operator_factory.h"
#include "lts/enumerated_machine.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/determinism.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/failure_watchdog.h"
#include "lts/operators/normalise.h"
#include "lts/operators/trace_watchdog.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

namespace {

// Stands for an engine operator this build does not contain: the compression
// exists and compares, prints and registers like any other, but asking for its
// operator is an internal error that names the operator.
class UnavailableOperatorFactory : public Corvane::Operator::Factory {
public:
    explicit UnavailableOperatorFactory(std::string name) : name_(std::move(name)) {}

    std::unique_ptr<Corvane::Operator> create_operator(Corvane::SemanticModel const&, MachinePtr const&,
                                                       Node const&) override
    {
        panic("The engine operator " + name_ + " is not part of this build.");
    }

private:
    std::string name_;
};

std::unique_ptr<Corvane::Operator::Factory> unavailable(char const* name)
{
    return std::make_unique<UnavailableOperatorFactory>(name);
}

} // namespace

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Chase>()
{
    return unavailable("Chase");
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::Determinism>()
{
    return std::make_unique<SimpleFactory<Corvane::Determinism>>();
}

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

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::StrongBisimulate>()
{
    return std::make_unique<SimpleFactory<Corvane::StrongBisimulate>>();
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::TauLoopFactor>()
{
    return unavailable("TauLoopFactor");
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::DelayBisimulate>()
{
    return unavailable("DelayBisimulate");
}

template <>
std::unique_ptr<Corvane::Operator::Factory> new_operator_factory<Corvane::WeakBisimulate>()
{
    return unavailable("WeakBisimulate");
}

std::unique_ptr<Corvane::Operator::Factory> new_diamond_operator_factory(bool)
{
    return unavailable("Diamond");
}

std::unique_ptr<Corvane::Operator::Factory> new_prioritise_operator_factory(std::vector<BitSet> const&)
{
    return unavailable("Prioritise");
}

std::unique_ptr<Corvane::Operator::Factory>
new_prioritise_operator_factory(std::vector<std::pair<unsigned int, unsigned int>> const&)
{
    return unavailable("Prioritise");
}

std::unique_ptr<Corvane::Operator::Factory> new_trace_watchdog_operator_factory(BitSet const& alphabet,
                                                                                unsigned int event)
{
    return std::make_unique<Corvane::TraceWatchdog::Factory>(false, alphabet, event);
}

std::unique_ptr<Corvane::Operator::Factory> new_failure_watchdog_operator_factory(BitSet const& alphabet,
                                                                                  unsigned int event)
{
    return std::make_unique<Corvane::FailureWatchdog::Factory>(alphabet, event);
}

} // namespace Corvane::ProcessCompiler
