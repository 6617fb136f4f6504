#pragma once
// The built-in names of the language that are values (functions, sets, constants). The environment's
// own names (Events) are made per environment by the desugarer.
#include <map>
#include <string>

#include "scriptfront/evaluation/value.h"

namespace ScriptFront {

// Every built-in value by name.
const std::map<std::string, Value>& builtinValues();
// Adds or replaces a built-in (later stages add the process-valued ones). Not thread-safe against
// loads running at the same time: call during start-up.
void registerBuiltin(const std::string& name, Value value);

} // namespace ScriptFront
