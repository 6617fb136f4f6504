/*
 * Turns a script's process expression into a compiler process in two steps: a virtual call gets a
 * handle of the process value, then that value is either converted as a whole or wrapped for lazy
 * expansion. The two derived classes differ only in the first step, evaluating the expression or
 * copying a handle they already have.
 */
#include "cspm/csp_process_expression.h"

#include "compiler/compiler.h"
#include "cspm/lazy_csp_process.h"
#include "cspm/owned_handle.h"
#include "errors/compiler_error.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane::ProcessCompiler::CSP {

std::string CSPProcessExpression::evaluate_to_string(Session const&, Canceller*) const
{
    return "Process";
}

ProcessPtr CSPProcessExpression::evaluate_to_process_strictly(Compiler& compiler) const
{
    AutoFinishingTask task(new Task("Evaluating process", compiler.task(), false));
    CSPSession& session = csp_session(compiler.session());
    std::unique_ptr<CSPSession::ThreadedSession> const thread = session.new_threaded_session();
    Canceller* const canceller = compiler.canceller();
    cspm_handle const process = evaluate_to_process_handle(*thread, canceller);
    void* converted = nullptr;
    cspm_status const status = cspm_session_thread_recursively_construct_process(thread->handle(), &session, &compiler,
                                                                                 &task, process, canceller, &converted);
    // The reference is held before the checks, so a process that came back despite a cancellation
    // or an error is dropped when they throw.
    ProcessPtr const result(static_cast<Process*>(converted));
    if (canceller != nullptr && canceller->cancelled())
        throw CancelledException();
    if (status != 0)
        thread->throw_current_error();
    return result;
}

ProcessExpression::LazyResult CSPProcessExpression::evaluate_to_process_lazily(Session& session,
                                                                               Canceller* canceller) const
{
    CSPSession& csp = csp_session(session);
    // The threaded session is a temporary that ends with this statement. The handle is owned at
    // once, so a cancellation or a failure to make the context releases it.
    OwnedHandle process(evaluate_to_process_handle(*csp.new_threaded_session(), canceller));
    if (canceller != nullptr && canceller->cancelled())
        throw CancelledException();
    auto context = std::make_unique<LazyCSPProcess::Context>(csp, nullptr);
    ProcessPtr lazy(new LazyCSPProcess(*context, process.release()));
    // The lazy process was built on this context by reference, so the two are returned together.
    return {std::move(context), lazy};
}

cspm_handle CSPSyntacticProcessExpression::evaluate_to_process_handle(CSPSession::ThreadedSession const& thread,
                                                                      Canceller* canceller) const
{
    cspm_handle process = nullptr;
    cspm_status const status =
        cspm_session_thread_evaluate_expression_to_process(thread.handle(), handle(), canceller, &process);
    // Until the final release this owner frees the handle on each throwing path; on success it
    // passes to the caller.
    OwnedHandle owned(process);
    if (canceller != nullptr && canceller->cancelled())
        throw CancelledException();
    if (status != 0)
        thread.throw_current_error();
    return owned.release();
}

cspm_handle CSPEvaluatedProcessExpression::evaluate_to_process_handle(CSPSession::ThreadedSession const&,
                                                                      Canceller*) const
{
    return cspm_clone_stable_pointer(handle());
}

} // namespace Corvane::ProcessCompiler::CSP
