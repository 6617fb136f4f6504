#pragma once

// Process expressions: a process of the script, evaluated for a compilation,
// lazily, or all the way to a machine, and the pre-evaluated form that wraps a
// process that exists already.

#include <memory>
#include <utility>

#include "compiler/semantic_model.h"
#include "expressions/expression.h"
#include "lts/machine.h"
#include "processes/lazy_process.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {

class Compiler;

// One owner; read-only once made.
class ProcessExpression : public Expression {
public:
    // A process together with the context that its lazily expanded parts use;
    // the context may be null and must outlive every use of the process.
    using LazyResult = std::pair<std::unique_ptr<LazyProcess::Context>, ProcessPtr>;

    // The whole process tree at once, for the given compilation.
    virtual ProcessPtr evaluate_to_process_strictly(Compiler& compiler) const = 0;
    // A process that may expand itself later.
    virtual LazyResult evaluate_to_process_lazily(Session& session, Canceller* canceller) const = 0;
    // The process compiled on its own for the semantic model (T, F or FD;
    // others throw UnsupportedSemanticModelError before anything is
    // evaluated). Compiler errors and CancelledException pass to the caller.
    MachinePtr evaluate_to_machine(Session& session, SemanticModel model, Canceller* canceller) const;
};

// A process expression whose value is a process that exists already.
class PreEvaluatedProcessExpression : public ProcessExpression {
public:
    explicit PreEvaluatedProcessExpression(ProcessPtr const& process) : process_(process) {}

    ProcessPtr const& process() const { return process_; }

    std::string evaluate_to_string(Session const& session, Canceller* canceller) const override;
    ProcessPtr evaluate_to_process_strictly(Compiler&) const override { return process_; }
    // No context: the process is the one held.
    LazyResult evaluate_to_process_lazily(Session&, Canceller*) const override { return {nullptr, process_}; }

private:
    ProcessPtr process_;
};

} // namespace Corvane::ProcessCompiler
