/*
 * Converts semantic models between the interface's enumeration and the compiler's by carrying the
 * number across unchanged, and recognises the engine's models by the identity of their objects.
 * The range check runs before each cast between the enumerations, so an out-of-range number does
 * not reach the other side. An unknown number panics in the plain conversions; the checked one
 * reports it as the caller's broken precondition first and then uses the plain conversion.
 */
#include "api/semantic_model.h"

#include <string>

#include "api/precondition.h"
#include "lts/semantic_model.h"
#include "runtime/fatal_error.h"

namespace Orvel::LTS {

namespace {

// RevivalsDivergences has to stay the highest enumerator: one added above it would be refused
// until this constant moves.
constexpr unsigned int last_model = static_cast<unsigned int>(SemanticModel::RevivalsDivergences);

bool is_known(unsigned int model)
{
    return model <= last_model;
}

} // namespace

Corvane::ProcessCompiler::SemanticModel to_compiler_semantic_model(SemanticModel model)
{
    auto const number = static_cast<unsigned int>(model);
    if (!is_known(number))
        Corvane::panic("Unknown semantic model in to_compiler_semantic_model");
    return static_cast<Corvane::ProcessCompiler::SemanticModel>(number);
}

SemanticModel from_compiler_semantic_model(Corvane::ProcessCompiler::SemanticModel model)
{
    auto const number = static_cast<unsigned int>(model);
    if (!is_known(number))
        Corvane::panic("Unknown semantic model in from_compiler_semantic_model");
    return static_cast<SemanticModel>(number);
}

SemanticModel from_corvane_semantic_model(Corvane::SemanticModel const& model)
{
    // Addresses are compared, not contents, so a copy of a model would not be recognised.
    if (&model == &Corvane::TracesModel::instance())
        return SemanticModel::Traces;
    if (&model == &Corvane::FailuresModel::instance())
        return SemanticModel::Failures;
    if (&model == &Corvane::FailuresDivergencesModel::instance())
        return SemanticModel::FailuresDivergences;
    Corvane::panic("Unknown semantic model in from_corvane_semantic_model");
}

Corvane::ProcessCompiler::SemanticModel checked_compiler_semantic_model(SemanticModel model, char const* function)
{
    auto const number = static_cast<unsigned int>(model);
    if (!is_known(number))
        Orvel::precondition_violated(function, "unknown semantic model " + std::to_string(number));
    return to_compiler_semantic_model(model);
}

} // namespace Orvel::LTS
