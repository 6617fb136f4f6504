#include "gui/probe/process_prober.h"

#include "core/pretty_print.h"
#include "errors/compiler_error.h"

namespace Corvane::GUI {

Probeable::~Probeable() = default;

ProcessProber::ProcessProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                             ProcessCompiler::ProcessExpression const& expression, Canceller* canceller)
    : session_(session)
{
    try {
        process_ = expression.evaluate_to_process_lazily(*session_, canceller);
    } catch (ProcessCompiler::CompilerError const& error) {
        errors_.append(to_qstring(error.to_string(session_.get(), false)));
    }
}

ProcessProber::~ProcessProber()
{
    // The process before the context its lazy parts use.
    process_.second.reset();
}

} // namespace Corvane::GUI
