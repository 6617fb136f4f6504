#pragma once

// The one implementation of Orvel::Evaluator::Event: a compiler event of one
// compiler session.

#include <memory>

#include "api/session_value.h"
#include "orvel/evaluator/event.h"
#include "processes/event.h"

namespace Orvel::Evaluator {

extern SessionValueTexts const event_texts;

class EventImplementation final : public SessionValue<Event, Corvane::ProcessCompiler::Event, event_texts> {
public:
    using SessionValue::SessionValue;

    static std::shared_ptr<Event> construct(std::shared_ptr<Corvane::ProcessCompiler::Session> const& session,
                                            boost::intrusive_ptr<Corvane::ProcessCompiler::Event> const& event);
};

} // namespace Orvel::Evaluator
