/*
 * Builds a session with nothing loaded: the process language is installed first, then the options
 * are joined with the empty environment of each stage.
 */
#include "scriptfront/basic_cspm_monad.h"

#include "scriptfront/evaluation/environment.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/processes/process_language.h"
#include "scriptfront/types/type_checker.h"

namespace ScriptFront {

Session newCSPMSession(const EvaluatorOptions& options)
{
    installProcessLanguage();
    return Session{options, emptyRenamerEnvironment(), emptyTypeEnvironment(), newEvaluatorEnvironment(options)};
}

} // namespace ScriptFront
