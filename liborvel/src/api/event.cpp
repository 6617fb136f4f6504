/*
 * Supplies the function names and the error text that the shared session-value code uses for
 * events, and wraps compiler events together with their session.
 */
#include "api/event.h"

namespace Orvel::Evaluator {

SessionValueTexts const event_texts{FunctionText::event_equal, FunctionText::event_not_equal,
                                    FunctionText::event_to_string, "cannot compare events from different sessions."};

Event::~Event() = default;

// Each call makes a new wrapper.
std::shared_ptr<Event> EventImplementation::construct(
    std::shared_ptr<Corvane::ProcessCompiler::Session> const& session,
    boost::intrusive_ptr<Corvane::ProcessCompiler::Event> const& event)
{
    return std::make_shared<EventImplementation>(session, event);
}

} // namespace Orvel::Evaluator
