#pragma once
// Process values of expressions over a loaded script: their top operator application one level deep.
#include <string>

#include "evaluator_fixture.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/processes/process.h"

namespace ScriptFront::Testing {

// The process value of `expression` (evaluated to its form).
Value processOf(Script& script, const std::string& expression);
// Its top operator application: "kind (form) data of operand | operand", operands brief.
std::string describe(Script& script, const std::string& expression);
// The text of the first message of the error that evaluating `expression` to its top operator raises,
// prefixed by its span ("" when there is none).
std::string describeError(Script& script, const std::string& expression);

// Evaluates every process reachable from `root`, each named process once; the number of names met.
size_t walk(const Value& root);

} // namespace ScriptFront::Testing
