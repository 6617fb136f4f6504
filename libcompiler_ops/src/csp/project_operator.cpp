/*
 * Decides how an event of the argument appears from outside, keeping those in the compiled set and
 * hiding the others.
 */
#include "csp/project_operator.h"

#include "csp/conventions.h"
#include "lts/events.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler::CSP {

ProjectOperator::ProjectOperator(Session& session, EventSet const& events)
    : ConcealingOperator(session.compile_event_set(events))
{}

unsigned int ProjectOperator::seen_as(unsigned int event) const
{
    // With the set {a}, a stays a and b becomes TAU. TICK is tested separately, so it stays
    // visible even when the set lacks it.
    return event == TICK || events().member(event) ? event : TAU;
}

void ProjectOperator::pretty_print_description(SessionPrinter& printer) const
{
    describe_event_set(printer, "Projecting event set:", events());
}

} // namespace Corvane::ProcessCompiler::CSP
