/*
 * Gives a process defined by an event set its equality, hash and printing, computed from that set
 * and from what the derived class supplies. Questions about arguments or high-level formats have
 * no answer here, so they end in question_never_asked with the process's name and the question's
 * wording.
 */
#include "csp/set_process.h"

#include "csp/conventions.h"
#include "pretty_printer/session_printing.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler::CSP {

SetProcess::SetProcess(Session& session, EventSet const& events) : events_(session.compile_event_set(events))
{}

std::unique_ptr<Process::Formats> SetProcess::high_level_formats(std::vector<BitSet> const&) const
{
    question_never_asked(name(), "for its high-level formats");
}

bool SetProcess::operator==(Process const& other) const
{
    // The kind check guards the cast and keeps two classes over equal sets unequal.
    return other.kind() == kind() && static_cast<SetProcess const&>(other).events_ == events_;
}

std::uint64_t SetProcess::hash_code() const
{
    // The class's seed is mixed in so that two kinds over one set need not collide.
    return cached_hash([this] { return mix_hash(event_set_hash(events_), hash_seed()); });
}

SessionPrinter& SetProcess::pretty_print(SessionPrinter& printer) const
{
    if (printer.abbreviated())
        return printer << name() << "(" << PrettyPrinter::ellipsis << ") ";
    return printer << name() << "(" << PrettyPrinter::detail::EventSet{events_} << ")";
}

void SetProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    describe_event_set(printer, description(), events_);
}

// Never returns, so the callers below need no return statement, even the one that yields a
// reference.
void SetProcess::no_arguments(char const* question) const
{
    question_never_asked(name(), question);
}

bool SetProcess::allows_recursion(unsigned int) const
{
    no_arguments("whether it allows recursion");
}
bool SetProcess::process_state(unsigned int) const
{
    no_arguments("for an argument's state");
}
EventType SetProcess::discarded_by(unsigned int) const
{
    no_arguments("what discards an argument");
}
EventType SetProcess::turned_on_by(unsigned int) const
{
    no_arguments("what turns an argument on");
}
ProcessPtr const& SetProcess::argument(unsigned int) const
{
    no_arguments("for an argument");
}

} // namespace Corvane::ProcessCompiler::CSP
