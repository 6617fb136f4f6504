#pragma once

// A probeable process of a session: a process expression evaluated lazily, so
// that only the parts the user walks into are expanded. Every successor shares
// the lazy-process context of the prober it came from.

#include <memory>

#include "gui/probe/probeable.h"
#include "processes/lazy_process.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {
class CompilerError;
class ProcessExpression;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

// A compiler error does not escape: it becomes the prober's one error (a second
// is dropped). A cancellation does escape, from the constructor over an
// expression and from computing the transitions.
class ProcessProber : public Probeable {
    Q_OBJECT

public:
    // Evaluates the expression lazily now, so the expression may go afterwards.
    ProcessProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                  ProcessCompiler::ProcessExpression const& expression, Canceller* canceller);
    // A successor within an existing context.
    ProcessProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                  boost::intrusive_ptr<ProcessCompiler::Process> const& process,
                  std::shared_ptr<ProcessCompiler::LazyProcess::Context> const& context);
    ~ProcessProber() override;

    // Without a process (the evaluation failed) the hash code is 0, the prober
    // equals nothing and its description is empty.
    bool operator==(Probeable const& other) const override;
    std::size_t hash_code() const override;
    // Printed under a budget first; a text that reaches the budget is printed again in full.
    QString description() const override;
    std::unique_ptr<DivisibleNode> divisible_node() const override;
    Transitions const& transitions() override;
    Errors const& errors() const override { return errors_; }
    void set_canceller(Canceller* canceller) override;
    std::shared_ptr<ProcessCompiler::Session> const& session() const override { return session_; }

    // Fills the transitions. A compiler error is recorded and leaves the list
    // empty; a cancellation leaves it empty and the prober not computed.
    void compute_transitions();

    // The evaluated process, null after a failed evaluation.
    boost::intrusive_ptr<ProcessCompiler::Process> const& process() const { return process_; }
    // The lazy-process context shared with the successors; null without a process.
    std::shared_ptr<ProcessCompiler::LazyProcess::Context> const& context() const { return context_; }

private:
    void record_error(ProcessCompiler::CompilerError const& error) const;
    void clear_transitions();

    std::shared_ptr<ProcessCompiler::Session> session_;
    boost::intrusive_ptr<ProcessCompiler::Process> process_;
    std::shared_ptr<ProcessCompiler::LazyProcess::Context> context_;
    bool computed_ = false;
    Transitions transitions_;
    // Written by the const operations whose compiler errors are recorded.
    mutable Errors errors_;
};

} // namespace Corvane::GUI
