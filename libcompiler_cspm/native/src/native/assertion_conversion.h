#pragma once
// The conversion of a front-end assertion into a compiler assertion made by the CSPM session's
// assertion callbacks, with its options applied; shared by the loaded file's assertions and the
// assertions typed as interactive statements.
#include "scriptfront/evaluation/evaluator_environment.h"

namespace Corvane::CSPMBridge {

// The compiler assertion for `assertion`, made with `context` (the CSPM session) as the callbacks' first
// argument and owned by the caller. Throws the front end's error (freeing what it made) when an option
// is refused. Any thread may call it.
void* convertAssertion(void* context, const ScriptFront::CompiledAssertion& assertion);

} // namespace Corvane::CSPMBridge
