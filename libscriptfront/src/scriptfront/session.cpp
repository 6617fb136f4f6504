/*
 * Makes a session with nothing loaded, installing the process built-ins before the evaluator's
 * environment is created; later sessions repeat the call without effect.
 */
#include "scriptfront/session.h"

#include "scriptfront/environment.h"
#include "scriptfront/process_language.h"

#include "scriptfront/renamer.h"
#include "scriptfront/type_checker.h"

namespace ScriptFront {

Session newCSPMSession(const EvaluatorOptions& options) {
    installProcessLanguage();
    return Session{options, emptyRenamerEnvironment(), emptyTypeEnvironment(), newEvaluatorEnvironment(options)};
}

} // namespace ScriptFront
