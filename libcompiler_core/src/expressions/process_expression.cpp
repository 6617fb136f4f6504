/*
 * Compiles a process expression on its own. The process is evaluated against a fresh Compiler,
 * queued, and compiled by run(); only then is its machine looked up, by the same process pointer
 * that was queued.
 */
#include "expressions/process_expression.h"

#include "compiler/compiler.h"
#include "errors/compiler_error.h"

namespace Corvane::ProcessCompiler {

MachinePtr ProcessExpression::evaluate_to_machine(Session& session, SemanticModel model, Canceller* canceller) const
{
    if (!is_supported_model(model))
        throw UnsupportedSemanticModelError(model);
    Compiler compiler(session, model, nullptr, canceller);
    ProcessPtr const process = evaluate_to_process_strictly(compiler);
    compiler.add_process_to_compile(process);
    compiler.run();
    return compiler.machine_for_process(process);
}

std::string PreEvaluatedProcessExpression::evaluate_to_string(Session const& session, Canceller*) const
{
    return process_->to_string(&session, false);
}

} // namespace Corvane::ProcessCompiler
