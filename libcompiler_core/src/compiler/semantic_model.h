#pragma once

// The compiler's semantic models: the one-byte model an assertion or a
// compilation names, how models print, and the engine model behind the three
// that can be compiled (T, F and FD).

#include <cstdint>
#include <string>

namespace Corvane {
class SemanticModel;
}

namespace Corvane::ProcessCompiler {

enum SemanticModel : std::uint8_t { Default = 0, T = 1, F = 2, FD = 3, R = 4, RD = 5, V = 6, VD = 7 };

// "Default", "T", "F", "FD", "R", "RD", "V", "VD"; the empty text for any other value.
std::string semantic_model_name(SemanticModel model);

// True for T, F and FD: the models that have an engine model.
bool is_supported_model(SemanticModel model);

// The engine's model singleton for T, F or FD; any other model is an internal
// inconsistency (callers check is_supported_model first).
Corvane::SemanticModel const& semantic_model_for_model(SemanticModel model);

} // namespace Corvane::ProcessCompiler
