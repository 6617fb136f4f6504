#include "processes/named_process.h"

#include "processes/event.h"
#include "processes/mix_hash.h"
#include "runtime/fatal_error.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

NamedProcess::NamedProcess(Session& session, ProcessNamePtr const& name) : name_(session.compile_proc_name(name))
{}

ProcessPtr NamedProcess::clone(bool) const
{
    return new NamedProcess(name_);
}

bool NamedProcess::visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const
{
    ProcessPtr const process = source.process_for_name(name_);
    if (!process)
        panic("The named process " + std::to_string(name_) + " has no definition in the process source.");
    return process->visit_transitions(source, visitor);
}

bool NamedProcess::operator==(Process const& other) const
{
    return other.kind() == 0 && static_cast<NamedProcess const&>(other).name_ == name_;
}

std::uint64_t NamedProcess::hash_code() const
{
    return cached_hash([this] { return mix_hash(name_, 97); });
}

SessionPrinter& NamedProcess::pretty_print(SessionPrinter& printer) const
{
    ProcessNamePtr const process_name = printer.state()->uncompile_proc_name(name_);
    if (!printer.exhausted() && process_name)
        process_name->pretty_print(printer);
    return printer;
}

} // namespace Corvane::ProcessCompiler
