#pragma once
// The type checker's part of the session (filled in by the type checker).
#include <memory>

namespace ScriptFront {

class TypeEnvironment;

// The environment of a session with nothing loaded.
std::shared_ptr<const TypeEnvironment> emptyTypeEnvironment();

} // namespace ScriptFront
