#pragma once
// What a loaded script offers to the checker: its assertions and print statements in file order, with
// their spans and expressions (desugared, not evaluated), and the names bound to processes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scriptfront/evaluation/environment.h"
#include "scriptfront/names/session.h"
#include "scriptfront/syntax/error.h"

namespace ScriptFront {

// The assertions of the file loaded last, in file order.
const std::vector<CompiledAssertionPtr>& allAssertionsInFile(const Session& session);
// The print statements of the file loaded last, in file order, each with the text of its expression.
const std::vector<CompiledPrintStatement>& allPrintStatementsInFile(const Session& session);

// The assertion in its canonical text on one line ("P :[deadlock free [F]]", without the keyword), and its location
// ("file:line:col-col").
std::string assertionText(const CompiledAssertion& assertion);
std::string locationText(const SourceSpan& span);

// The modes of partial order reduction the checker knows: "default", "precise", "hybrid", "fast".
bool isKnownPartialOrderMode(std::string_view mode);
// The source error for a partial-order-reduction option whose mode is not known, located at the option:
// "MODE is not a known mode for partial order reduction."
FrontEndError unknownPartialOrderModeError(const AssertionOption& option);
// Raises that error for the first option, in order (the inner assertion's first for a negation), whose
// mode is not known.
void checkPartialOrderModes(const CompiledAssertion& assertion);

// The top-level names (in the order of getBoundNames) whose value is a process; with `withFunctions`,
// also the names of functions whose value is a process once all their arguments are given.
std::vector<std::string> boundProcessNames(const Session& session, bool withFunctions);
// The process a process name stands for; nothing when the value is not a process name.
std::optional<Value> maybeProcessNameToProcess(const Value& name);

} // namespace ScriptFront
