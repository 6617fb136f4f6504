/*
 * Performs one fixed event and then becomes its argument. The argument takes no part in that first
 * step, so exploration neither asks for its transitions nor needs the named-process source. The
 * rule table says the same with two formats, one before the event and one after it. Event and
 * argument together make up the identity used by equality and hash.
 */
#include "csp/prefix_process.h"

#include "csp/conventions.h"
#include "pretty_printer/session_printing.h"
#include "processes/high_level_transitions.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler::CSP {

// The base starts with a null argument, which must be set before the process is explored or
// compared.
PrefixProcess::PrefixProcess(Session& session, boost::intrusive_ptr<ProcessCompiler::Event> const& event)
    : GuardedProcess(nullptr), event_(session.compile_event(event))
{}

ProcessPtr PrefixProcess::clone(bool deep) const
{
    return new PrefixProcess(event_, cloned_argument(deep));
}

bool PrefixProcess::visit_transitions(NamedProcessSource const&, TransitionVisitor const& visitor) const
{
    return visitor(event_, destination());
}

void PrefixProcess::visit_high_level_transitions(std::vector<BitSet> const&,
                                                 HighLevelTransitionVisitor const& visitor) const
{
    // The empty list says that no argument contributes an event, and the flag that the destination
    // starts afresh.
    visitor({}, event_, destination(), true);
}

std::unique_ptr<Process::Formats> PrefixProcess::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Formats>(2);
    // Format 0 lists no components and its rule no component events, so the event can occur
    // unaided. Format 1 then passes on the events of argument 0.
    HighLevelMachine::UnCompiledRule& rule = (*formats)[0].rules.emplace_back();
    rule.event = event_;
    rule.target_format = 1;
    make_identity_format(*formats, 1, alphabets[0], 0);
    return formats;
}

bool PrefixProcess::operator==(Process const& other) const
{
    // The kind test must stay first, because the casts after it are valid only for a prefix.
    return other.kind() == PrefixProcessKind && static_cast<PrefixProcess const&>(other).event_ == event_ &&
           same_argument(static_cast<PrefixProcess const&>(other));
}

std::uint64_t PrefixProcess::hash_code() const
{
    return cached_hash([this] { return hash_with_argument(event_); });
}

SessionPrinter& PrefixProcess::pretty_print(SessionPrinter& printer) const
{
    printer << PrettyPrinter::detail::Event{event_};
    pretty_print_continuation(printer);
    return printer;
}

void PrefixProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    printer << "Prefix " << PrettyPrinter::detail::Event{event_};
}

} // namespace Corvane::ProcessCompiler::CSP
