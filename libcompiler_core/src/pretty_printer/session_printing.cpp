#include "pretty_printer/session_printing.h"

#include "processes/event_set.h"
#include "sessions/session.h"

namespace Corvane::PrettyPrinter {

SessionPrinter& operator<<(SessionPrinter& printer, detail::Event const& event)
{
    ProcessCompiler::EventPtr const object = printer.state()->uncompile_event(event.event);
    if (!printer.exhausted() && object)
        object->pretty_print(printer);
    return printer;
}

SessionPrinter& operator<<(SessionPrinter& printer, detail::EventSet const& events)
{
    std::unique_ptr<ProcessCompiler::EventSet> const set = printer.state()->uncompile_event_set(events.events);
    if (!printer.exhausted())
        set->pretty_print(printer);
    return printer;
}

SessionPrinter& operator<<(SessionPrinter& printer, detail::ProcessName const& name)
{
    ProcessCompiler::ProcessNamePtr const object = printer.state()->uncompile_proc_name(name.name);
    if (!printer.exhausted() && object)
        object->pretty_print(printer);
    return printer;
}

SessionPrinter& operator<<(SessionPrinter& printer, std::vector<unsigned int> const& trace)
{
    printer << "<";
    bool first = true;
    for (unsigned int event : trace) {
        if (event == 0)
            continue;
        if (!first)
            printer << ", " << break_point;
        first = false;
        printer << detail::Event{event};
    }
    return printer << ">";
}

SessionPrinter& operator<<(SessionPrinter& printer, detail::MaybeBracketed<ProcessCompiler::Process> const& process)
{
    if (process.bracketed)
        printer << "(";
    if (!printer.exhausted())
        process.process.pretty_print(printer);
    if (process.bracketed)
        printer << ")";
    return printer;
}

detail::MaybeBracketed<ProcessCompiler::Process> maybe_bracket(ProcessCompiler::CompilableProcess const& outer,
                                                                ProcessCompiler::Process const& inner,
                                                                Associativity side)
{
    auto const [outer_precedence, outer_associativity] = outer.pretty_print_information();
    bool bracketed;
    if (inner.pretty_print_is_same_operator(outer)) {
        if (side == Left)
            bracketed = outer_associativity != Left;
        else if (side == Right)
            bracketed = outer_associativity != Right;
        else
            bracketed = true;
    } else {
        bracketed = outer_precedence <= inner.pretty_print_information().first;
    }
    return {bracketed, inner};
}

} // namespace Corvane::PrettyPrinter
