#pragma once

// A probeable process of a session: a process expression evaluated lazily, so
// that only the parts the user walks into are expanded.

#include <memory>
#include <utility>
#include <vector>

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

// Keeps the session alive. Made, it knows the transitions of the root process,
// which evaluates what they depend on. A compiler error while
// evaluating does not escape: it becomes the prober's one error; a
// cancellation does escape.
class ProcessProber : public Probeable {
public:
    ProcessProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                  ProcessCompiler::ProcessExpression const& expression, Canceller* canceller);
    ~ProcessProber() override;

    QStringList errors() const override { return errors_; }
    // The evaluated process, null after an error.
    ProcessCompiler::ProcessPtr const& process() const { return process_.second; }
    // The events and successors of the root process; none after an error.
    std::vector<std::pair<unsigned int, ProcessCompiler::ProcessPtr>> const& root_transitions() const
    {
        return root_transitions_;
    }

private:
    std::shared_ptr<ProcessCompiler::Session> session_;
    // The context of the lazily expanded parts comes first, so that it outlives the process.
    ProcessCompiler::ProcessExpression::LazyResult process_;
    std::vector<std::pair<unsigned int, ProcessCompiler::ProcessPtr>> root_transitions_;
    QStringList errors_;
};

} // namespace Corvane::GUI
