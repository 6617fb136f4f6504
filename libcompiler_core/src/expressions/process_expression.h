#pragma once

// Process expressions: a process of the script, evaluated for a compilation,
// and the pre-evaluated form that wraps a process that exists already.

#include "expressions/expression.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {

class Compiler;

// One owner; read-only once made.
class ProcessExpression : public Expression {
public:
    // The whole process tree at once, for the given compilation.
    virtual ProcessPtr evaluate_to_process_strictly(Compiler& compiler) const = 0;
};

// A process expression whose value is a process that exists already.
class PreEvaluatedProcessExpression : public ProcessExpression {
public:
    explicit PreEvaluatedProcessExpression(ProcessPtr const& process) : process_(process) {}

    ProcessPtr const& process() const { return process_; }

    std::string evaluate_to_string(Session const& session, Canceller* canceller) const override;
    ProcessPtr evaluate_to_process_strictly(Compiler&) const override { return process_; }

private:
    ProcessPtr process_;
};

} // namespace Corvane::ProcessCompiler
