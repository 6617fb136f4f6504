/*
 * Prints event sets and sequences by evaluating them first, and turns stored event ids back into
 * events through the session. The printing functions call the virtual evaluate functions, so a
 * subclass has to supply only the value.
 */
#include "expressions/expression.h"

#include <sstream>

#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

std::string EventSetExpression::evaluate_to_string(Session const& session, Canceller* canceller) const
{
    return evaluate_to_set(session, canceller)->to_string(&session, false);
}

std::string EventSequenceExpression::evaluate_to_string(Session const& session, Canceller* canceller) const
{
    std::unique_ptr<std::vector<EventPtr>> const events = evaluate_to_sequence(session, canceller);
    std::ostringstream text;
    {
        SessionPrinter printer(text, &session, true, false, 80);
        printer << "<";
        for (std::size_t i = 0; i < events->size(); ++i) {
            if (i > 0)
                printer << ", " << PrettyPrinter::break_point;
            if (!printer.exhausted())
                (*events)[i]->pretty_print(printer);
        }
        printer << ">";
        // The printer is flushed and leaves its scope before the stream is read, so that the
        // returned string has the whole text.
        printer.flush_atoms(false);
    }
    return text.str();
}

std::unique_ptr<EventSet> CompiledEventSetExpression::evaluate_to_set(Session const& session, Canceller*) const
{
    return session.uncompile_event_set(events_);
}

std::unique_ptr<std::vector<EventPtr>> PreEvaluatedEventSequenceExpression::evaluate_to_sequence(Session const& session,
                                                                                                 Canceller*) const
{
    auto events = std::make_unique<std::vector<EventPtr>>();
    events->reserve(events_.size());
    // Order and duplicates are kept: the ids 4, 4, 7 give three events, the first two from the
    // same id.
    for (unsigned int id : events_)
        events->push_back(session.uncompile_event(id));
    return events;
}

} // namespace Corvane::ProcessCompiler
