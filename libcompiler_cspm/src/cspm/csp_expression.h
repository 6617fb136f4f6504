#pragma once
// Expressions of a CSPM script that the compiler evaluates on demand: a value printed as text (print
// statements, typed expressions), an event set and an event sequence (assertion options, has-trace
// assertions). Each holds the bridge's handle of the unevaluated expression and evaluates it through a
// thread handle of its own, so several expressions may evaluate at once. Process expressions are in
// csp_process_expression.h.
#include <memory>
#include <string>
#include <vector>

#include "cspm/owned_handle.h"
#include "expressions/expression.h"

namespace Corvane::ProcessCompiler::CSP {

// One owner (the assertion or statement result that holds it); any thread may evaluate it against
// the CSPSession that made it, while that session lives.
class CSPExpression : public Expression {
public:
    // Takes the handle over.
    explicit CSPExpression(cspm_handle handle) : handle_(handle) {}

    cspm_handle handle() const { return handle_.get(); }

    // The value as the front end prints it. A canceller that fired wins over the bridge's status.
    std::string evaluate_to_string(Session const& session, Canceller* canceller) const override;

private:
    OwnedHandle handle_;
};

// An expression whose value is a set of events. Ownership and threads as CSPExpression.
class CSPEventSetExpression : public EventSetExpression {
public:
    explicit CSPEventSetExpression(cspm_handle handle) : handle_(handle) {}

    cspm_handle handle() const { return handle_.get(); }

    // A CSPEventSet; the bridge's status is looked at before the canceller.
    std::unique_ptr<EventSet> evaluate_to_set(Session const& session, Canceller* canceller) const override;

private:
    OwnedHandle handle_;
};

// A sequence of expressions, each of whose values is one event, in trace order. Ownership and
// threads as CSPExpression.
class CSPEventSequenceExpression : public EventSequenceExpression {
public:
    // Takes over the `count` handles of the array; the array stays the caller's.
    CSPEventSequenceExpression(cspm_handle const* handles, std::uint32_t count);

    std::unique_ptr<std::vector<EventPtr>> evaluate_to_sequence(Session const& session,
                                                                Canceller* canceller) const override;

private:
    std::vector<OwnedHandle> handles_;
};

} // namespace Corvane::ProcessCompiler::CSP
