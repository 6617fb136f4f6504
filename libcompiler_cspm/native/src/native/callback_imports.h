#pragma once
// The callbacks of the CSPM session that the bridge calls to make compiler objects (declared by the
// flat interface; resolved at run time from the library that loaded the bridge), and the numbers by
// which the bridge names semantic models to them.
#include <cstdint>

#include <string>

#include "cspm/flat_interface.h"
#include "scriptfront/syntax/ast.h"
#include "scriptfront/syntax/error.h"

namespace Corvane::CSPMBridge {

using CSemanticModel = uint32_t;

constexpr CSemanticModel defaultModel = cspm_default_model;
constexpr CSemanticModel tracesModel = cspm_traces_model;
constexpr CSemanticModel failuresModel = cspm_failures_model;
constexpr CSemanticModel failuresDivergencesModel = cspm_failures_divergences_model;
constexpr CSemanticModel refusalsModel = cspm_refusals_model;
constexpr CSemanticModel refusalsDivergencesModel = cspm_refusals_divergences_model;
constexpr CSemanticModel revivalsModel = cspm_revivals_model;
constexpr CSemanticModel revivalsDivergencesModel = cspm_revivals_divergences_model;

// The number of a model a script names; defaultModel for none.
inline CSemanticModel semanticModelNumber(ScriptFront::Model model)
{
    switch (model) {
    case ScriptFront::Model::None: return defaultModel;
    case ScriptFront::Model::Traces: return tracesModel;
    case ScriptFront::Model::Failures: return failuresModel;
    case ScriptFront::Model::FailuresDivergences: return failuresDivergencesModel;
    case ScriptFront::Model::Refusals: return refusalsModel;
    case ScriptFront::Model::RefusalsDivergences: return refusalsDivergencesModel;
    case ScriptFront::Model::Revivals: return revivalsModel;
    case ScriptFront::Model::RevivalsDivergences: return revivalsDivergencesModel;
    }
    return defaultModel;
}

// The error of a callback that made nothing (it answered null): the failure the CSPM session recorded
// for this thread as an error of the script, or `fallback` when it recorded none.
ScriptFront::FrontEndError callbackFailure(const std::string& fallback);

} // namespace Corvane::CSPMBridge
