#pragma once

// A probeable process of a session: a process expression evaluated lazily, so
// that only the parts the user walks into are expanded.

#include <memory>

#include <QStringList>

#include "expressions/process_expression.h"
#include "gui/probe/probeable.h"

namespace Corvane {
class Canceller;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

// Keeps the session alive. A compiler error while evaluating does not escape:
// it becomes the prober's one error; a cancellation does escape.
class ProcessProber : public Probeable {
public:
    ProcessProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                  ProcessCompiler::ProcessExpression const& expression, Canceller* canceller);
    ~ProcessProber() override;

    QStringList errors() const override { return errors_; }
    // The evaluated process, null after an error.
    ProcessCompiler::ProcessPtr const& process() const { return process_.second; }

private:
    std::shared_ptr<ProcessCompiler::Session> session_;
    // The context of the lazily expanded parts comes first, so that it outlives the process.
    ProcessCompiler::ProcessExpression::LazyResult process_;
    QStringList errors_;
};

} // namespace Corvane::GUI
