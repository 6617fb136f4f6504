#pragma once
// Process expressions of a CSPM script. The syntactic form holds an unevaluated expression (the
// processes an assertion names); the evaluated form holds a process value the front end has already
// computed (a parsed process, a name's definition). Either is evaluated strictly by having the bridge
// convert the whole reachable process graph into compiler processes for one compilation.
#include "cspm/csp_session.h"
#include "cspm/owned_handle.h"
#include "expressions/process_expression.h"

namespace Corvane::ProcessCompiler::CSP {

// One owner (an assertion, a statement result, a caller of parse_process); any thread may evaluate it
// against the CSPSession that made it, while that session lives.
class CSPProcessExpression : public ProcessExpression {
public:
    // Always "Process"; the bridge is not asked.
    std::string evaluate_to_string(Session const& session, Canceller* canceller) const override;
    // The whole process graph for the compiler, under a task "Evaluating process"; one reference for
    // the caller. Named processes the compiler still wants are registered with it.
    ProcessPtr evaluate_to_process_strictly(Compiler& compiler) const override;
    // A lazily expanded process over the evaluated value, with a context of its own (no canceller): the
    // bridge converts one operator at a time as the compiler asks.
    LazyResult evaluate_to_process_lazily(Session& session, Canceller* canceller) const override;
    // A new handle of the evaluated process value, owned by the caller.
    virtual cspm_handle evaluate_to_process_handle(CSPSession::ThreadedSession const& thread,
                                                   Canceller* canceller) const = 0;
};

// An expression the front end has not evaluated yet. Ownership and threads as its base.
class CSPSyntacticProcessExpression : public CSPProcessExpression {
public:
    // Takes the handle over.
    explicit CSPSyntacticProcessExpression(cspm_handle handle) : handle_(handle) {}

    cspm_handle handle() const { return handle_.get(); }
    // A canceller that fired wins over the bridge's status.
    cspm_handle evaluate_to_process_handle(CSPSession::ThreadedSession const& thread,
                                           Canceller* canceller) const override;

private:
    OwnedHandle handle_;
};

// A process value computed already. Ownership and threads as its base.
class CSPEvaluatedProcessExpression : public CSPProcessExpression {
public:
    // Takes the handle over.
    explicit CSPEvaluatedProcessExpression(cspm_handle handle) : handle_(handle) {}

    cspm_handle handle() const { return handle_.get(); }
    // A second handle of the value, so the expression may be evaluated any number of times.
    cspm_handle evaluate_to_process_handle(CSPSession::ThreadedSession const& thread,
                                           Canceller* canceller) const override;

private:
    OwnedHandle handle_;
};

} // namespace Corvane::ProcessCompiler::CSP
