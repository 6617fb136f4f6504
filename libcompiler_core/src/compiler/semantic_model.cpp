/*
 * Answers questions about the compiler's one-byte models by plain lookup, keeping no state; the
 * three functions must agree on which models exist.
 */
#include "compiler/semantic_model.h"

#include "lts/semantic_model.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

std::string semantic_model_name(SemanticModel model)
{
    // Indexed by the enum's value, so the order must follow SemanticModel: FD is 3 and gives "FD",
    // while 8 falls outside and gives the empty text.
    static char const* const names[] = {"Default", "T", "F", "FD", "R", "RD", "V", "VD"};
    return model < std::size(names) ? names[model] : "";
}

bool is_supported_model(SemanticModel model)
{
    return model == T || model == F || model == FD;
}

Corvane::SemanticModel const& semantic_model_for_model(SemanticModel model)
{
    switch (model) {
    case T: return TracesModel::instance();
    case F: return FailuresModel::instance();
    case FD: return FailuresDivergencesModel::instance();
    // Reached by the models is_supported_model rejects, so a model added there needs a case here
    // too.
    default: panic("semantic_model_for_model: unknown semantic model");
    }
}

} // namespace Corvane::ProcessCompiler
