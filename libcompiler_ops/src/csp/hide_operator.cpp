/*
 * Hides by relabelling: with the set {5}, event 5 is seen as TAU and 6 stays 6.
 */
#include "csp/hide_operator.h"

#include "csp/conventions.h"
#include "lts/events.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler::CSP {

// The set is compiled once, when the operator is made.
HideOperator::HideOperator(Session& session, EventSet const& events)
    : ConcealingOperator(session.compile_event_set(events))
{}

unsigned int HideOperator::seen_as(unsigned int event) const
{
    return events().member(event) ? TAU : event;
}

void HideOperator::pretty_print_description(SessionPrinter& printer) const
{
    describe_event_set(printer, "Hiding event set:", events());
}

} // namespace Corvane::ProcessCompiler::CSP
