#pragma once

// Conversions between the interface's semantic models and those of the
// process compiler and the engine. The unchecked conversions treat an unknown
// model as liborvel's own fault and stop the process; a model that comes from
// a program goes through checked_compiler_semantic_model instead.

#include "compiler/semantic_model.h"
#include "orvel/lts/semantic_model.h"

namespace Corvane {
class SemanticModel;
}

namespace Orvel::LTS {

// Same number, 0 to 7; any other value panics.
Corvane::ProcessCompiler::SemanticModel to_compiler_semantic_model(SemanticModel model);
SemanticModel from_compiler_semantic_model(Corvane::ProcessCompiler::SemanticModel model);
// Traces, Failures or FailuresDivergences for the engine's three models; any other panics.
SemanticModel from_corvane_semantic_model(Corvane::SemanticModel const& model);

// What every public operation taking a model does with it: the compiler's
// model of the same number, or PreconditionError naming `function` when the
// value is not one of the eight models.
Corvane::ProcessCompiler::SemanticModel checked_compiler_semantic_model(SemanticModel model, char const* function);

} // namespace Orvel::LTS
