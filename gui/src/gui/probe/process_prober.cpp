#include "gui/probe/process_prober.h"

#include "core/pretty_print.h"
#include "errors/compiler_error.h"

namespace Corvane::GUI {

namespace {

using ProcessCompiler::NamedProcessSource;
using ProcessCompiler::ProcessPtr;

// For a process that names none of its own.
class NoNames : public NamedProcessSource {
public:
    ProcessPtr process_for_name(unsigned int) const override { return nullptr; }
};

NoNames const no_names;

} // namespace

Probeable::~Probeable() = default;

ProcessProber::ProcessProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                             ProcessCompiler::ProcessExpression const& expression, Canceller* canceller)
    : session_(session)
{
    try {
        process_ = expression.evaluate_to_process_lazily(*session_, canceller);
        NamedProcessSource const& names =
            process_.first ? static_cast<NamedProcessSource const&>(*process_.first) : no_names;
        process_.second->visit_transitions(names, [this](unsigned int event, ProcessPtr const& successor) {
            root_transitions_.emplace_back(event, successor);
            return true;
        });
    } catch (ProcessCompiler::CompilerError const& error) {
        errors_.append(to_qstring(error.to_string(session_.get(), false)));
        process_ = {};
        root_transitions_.clear();
    }
}

ProcessProber::~ProcessProber()
{
    // The process before the context its lazy parts use.
    process_.second.reset();
}

} // namespace Corvane::GUI
