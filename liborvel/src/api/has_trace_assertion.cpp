/*
 * Builds the check that a machine has a given trace of compiled events. The constructor validates
 * the whole trace first, then makes the machine's process expression and an event sequence, and
 * joins them in a compiler assertion whose record goes into data_.
 */
#include "orvel/assertions/has_trace_assertion.h"

#include "api/assertion.h"
#include "api/precondition.h"
#include "assertions/assertion_strategy.h"
#include "assertions/property_check_assertions.h"
#include "expressions/expression.h"

namespace Orvel::Assertions {

namespace CP = Corvane::ProcessCompiler;

HasTraceAssertion::HasTraceAssertion() = default;

HasTraceAssertion::HasTraceAssertion(const std::shared_ptr<Session>& session,
                                     const std::shared_ptr<LTS::Machine>& machine, LTS::SemanticModel model,
                                     const std::vector<LTS::CompiledEvent>& trace)
{
    char const* const function = FunctionText::has_trace_assertion_constructor;
    // Before anything else, so that no compiler object is made for an empty trace.
    if (trace.empty())
        precondition_violated(function, "The trace for a HasTraceAssertion must not be empty.");
    MachineAssertionParts const parts(session, model, function);
    // The compiler reads each number back as an event of the session.
    for (LTS::CompiledEvent event : trace) {
        // Tested first, so that this value gets its own message and is never looked up in the
        // session.
        if (event == LTS::INVALID_EVENT)
            precondition_violated(function, invalid_event_in_trace_message);
        // A null answer means that the session knows no event by this number.
        if (parts.session().uncompile_event(event) == nullptr)
            precondition_violated(function, unknown_event_message(event));
    }
    // Both owning pointers are named variables because the assertion's constructor takes them by
    // reference, not as temporaries.
    std::unique_ptr<CP::ProcessExpression> expression = parts.expression(machine);
    std::unique_ptr<CP::EventSequenceExpression> events =
        std::make_unique<CP::PreEvaluatedEventSequenceExpression>(trace);
    data_ = parts.record(std::make_unique<CP::HasTraceAssertion>(parts.session(), expression, events, parts.model(),
                                                                 MachineAssertionParts::dynamic_text,
                                                                 MachineAssertionParts::dynamic_text));
}

HasTraceAssertion::~HasTraceAssertion() = default;

} // namespace Orvel::Assertions
