/*
 * Implements what the trace and failure watchdogs share, and hands their alphabet and signal event
 * to the matching engine factory. The base class compares, hashes and prints through the virtual
 * kind(), hash_seed() and watched_behaviour(), so a subclass supplies little more than constants
 * and its factory.
 */
#include "compressions/watchdog.h"

#include "compressions/engine_operator_factories.h"
#include "errors/compiler_error.h"
#include "pretty_printer/session_printing.h"
#include "processes/mix_hash.h"

namespace Corvane::ProcessCompiler {

bool Watchdog::operator==(Compression const& other) const
{
    // kind() is virtual, so a trace watchdog never equals a failure watchdog, even on the same
    // alphabet and event.
    if (other.kind() != kind())
        return false;
    auto const& watchdog = static_cast<Watchdog const&>(other);
    return watchdog.event_ == event_ && watchdog.alphabet_ == alphabet_;
}

std::uint64_t Watchdog::hash_code() const
{
    // The seed, 1321 for trace and 1579 for failure, keeps watchdogs with the same parameters
    // apart.
    std::uint64_t h = mix_hash(event_, hash_seed());
    for (unsigned int member : alphabet_)
        h = mix_hash(member, h);
    return h;
}

bool Watchdog::visit_transitions(NamedProcessSource const&, Process::TransitionVisitor const&, ProcessPtr const&) const
{
    throw PreFormattedError(std::string("Cannot visit the transitions of a ") + watched_behaviour() + " watchdog");
}

void Watchdog::print_parameters(SessionPrinter& printer) const
{
    if (!printer.exhausted())
        printer << PrettyPrinter::detail::EventSet{alphabet_};
    // Also closes the bracket opened by the callers, and is written even when the alphabet was
    // skipped.
    printer << ", " << PrettyPrinter::detail::Event{event_} << ")";
}

SessionPrinter& Watchdog::pretty_print(SessionPrinter& printer) const
{
    printer << watched_behaviour() << "_watchdog(";
    print_parameters(printer);
    return printer;
}

void Watchdog::pretty_print_process(SessionPrinter& printer, ProcessPtr const& process) const
{
    pretty_print_process_with_parameters(printer, std::string(watched_behaviour()) + "_watchdog(", process,
                                         [&] { print_parameters(printer); });
}

std::unique_ptr<Corvane::Operator::Factory> TraceWatchdog::create_operator() const
{
    return new_trace_watchdog_operator_factory(alphabet(), event());
}

std::unique_ptr<Corvane::Operator::Factory> FailureWatchdog::create_operator() const
{
    return new_failure_watchdog_operator_factory(alphabet(), event());
}

} // namespace Corvane::ProcessCompiler
