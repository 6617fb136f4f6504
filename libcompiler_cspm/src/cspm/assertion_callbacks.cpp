// The callbacks of the flat interface that make the compiler assertions of a script and apply the
// script's assertion options to them. Each assertion is a plain object its receiver owns; each handle a
// callback is given becomes an expression of the assertion, or is released when the callback fails.
#include <istream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assertions/configurable_assertion.h"
#include "assertions/negated_assertion.h"
#include "assertions/partial_order_reduction_strategy.h"
#include "assertions/property_check_assertions.h"
#include "assertions/refinement_assertion.h"
#include "csp/conventions.h"
#include "cspm/callback_failure.h"
#include "cspm/callback_objects.h"
#include "cspm/csp_expression.h"
#include "cspm/csp_process_expression.h"
#include "cspm/owned_handle.h"
#include "cspm/utf32_text.h"
#include "transformations/tau_priority_over.h"

using namespace Corvane::ProcessCompiler;
using namespace Corvane::ProcessCompiler::CSP;

namespace {

using Mode = Corvane::POR::PartialOrderReductionMachine::Mode;

// A syntactic process expression that owns the handle from here on.
std::unique_ptr<ProcessExpression> process_expression(OwnedHandle& handle)
{
    // The handle is let go only after the expression exists: if the allocation throws, the
    // caller's OwnedHandle still releases it, and afterwards the expression is its single owner.
    auto made = std::make_unique<CSPSyntacticProcessExpression>(handle.get());
    handle.release();
    return made;
}

// Runs a body that builds an assertion and passes the result out as a raw pointer the caller must
// free. If the body throws, the caller gets null and the failure's text waits on the calling
// thread.
template <class Body>
void* make_assertion(void* session, Body&& body)
{
    // The cast fixes the result type as a plain void pointer; a bare nullptr would make guard
    // deduce std::nullptr_t, which the body's result cannot convert to.
    return guard(&session_of(session), static_cast<void*>(nullptr), [&]() -> void* {
        // The object is held as an Assertion before it turns into a void pointer, because the
        // callbacks that get it back cast straight to Assertion. A pointer to the derived class
        // need not have the same address.
        std::unique_ptr<Assertion> made = body();
        return made.release();
    });
}

template <class PropertyAssertion>
void* property_assertion(void* session, cspm_handle process, uint32_t model, cspm_char const* location,
                         cspm_char const* text)
{
    // Owned before the guarded body starts, so a body that fails before the expression is made
    // still releases the handle.
    OwnedHandle handle(process);
    return make_assertion(session, [&]() -> std::unique_ptr<Assertion> {
        std::unique_ptr<ProcessExpression> expression = process_expression(handle);
        return std::make_unique<PropertyAssertion>(session_of(session), expression, SemanticModel(model),
                                                   to_utf8(location), to_utf8(text));
    });
}

ConfigurableAssertion& configurable(void* assertion)
{
    // The cast is checked at run time because any kind of assertion arrives as the same void
    // pointer. A null assertion also yields null here and takes the throwing path.
    auto* made = dynamic_cast<ConfigurableAssertion*>(static_cast<Assertion*>(assertion));
    if (made == nullptr)
        throw std::invalid_argument("Options apply only to refinement and property assertions.");
    return *made;
}

// The reduction mode the whole text names; the default mode for no text.
std::optional<Mode> reduction_mode(cspm_char const* text)
{
    Mode mode = Mode(0);
    if (text == nullptr)
        return mode;
    std::istringstream words(to_utf8(text));
    // One character left over after the mode, even a space, makes the text unreadable as a mode;
    // the result is then empty, which differs from the default mode given for a null text.
    if (!(words >> mode) || words.get() != std::istringstream::traits_type::eof())
        return std::nullopt;
    return mode;
}

} // namespace

extern "C" {

void* csp_new_refinement_assertion(void* session, cspm_handle specification, uint32_t model, cspm_handle implementation,
                                   const cspm_char* location, const cspm_char* text)
{
    // Both handles get an owner before either expression is built. If making the second expression
    // throws, the first expression frees the specification and this owner still releases the
    // implementation.
    OwnedHandle specification_handle(specification), implementation_handle(implementation);
    return make_assertion(session, [&]() -> std::unique_ptr<Assertion> {
        std::unique_ptr<ProcessExpression> left = process_expression(specification_handle);
        std::unique_ptr<ProcessExpression> right = process_expression(implementation_handle);
        return std::make_unique<RefinementAssertion>(session_of(session), left, SemanticModel(model), right,
                                                     to_utf8(location), to_utf8(text));
    });
}

void* csp_new_negated_assertion(void* session, void* assertion, const cspm_char* location, const cspm_char* text)
{
    // The inner assertion is consumed whatever happens: when the negation cannot be made, it is
    // deleted here. The caller must not use or free it after this call.
    std::unique_ptr<Assertion> inner(static_cast<Assertion*>(assertion));
    return make_assertion(session, [&]() -> std::unique_ptr<Assertion> {
        return std::make_unique<NegatedAssertion>(session_of(session), inner, to_utf8(location), to_utf8(text));
    });
}

void* csp_new_deadlock_free_assertion(void* session, cspm_handle process, uint32_t model, const cspm_char* location,
                                      const cspm_char* text)
{
    return property_assertion<DeadlockFreeAssertion>(session, process, model, location, text);
}

void* csp_new_deterministic_assertion(void* session, cspm_handle process, uint32_t model, const cspm_char* location,
                                      const cspm_char* text)
{
    return property_assertion<DeterministicAssertion>(session, process, model, location, text);
}

void* csp_new_livelock_free_assertion(void* session, cspm_handle process, uint32_t model, const cspm_char* location,
                                      const cspm_char* text)
{
    return property_assertion<LivelockFreeAssertion>(session, process, model, location, text);
}

void* csp_new_has_trace_assertion(void* session, cspm_handle process, const cspm_handle* events, uint32_t count,
                                  uint32_t model, const cspm_char* location, const cspm_char* text)
{
    OwnedHandle handle(process);
    // Only the handles are taken over, not the array. With a count of 0 the array is not read and
    // the trace is empty.
    std::vector<OwnedHandle> trace_handles;
    for (uint32_t i = 0; i < count; ++i)
        trace_handles.emplace_back(events[i]);
    return make_assertion(session, [&]() -> std::unique_ptr<Assertion> {
        std::unique_ptr<ProcessExpression> expression = process_expression(handle);
        // The sequence expression reserves its storage before it takes a handle, so if that
        // allocation throws, trace_handles is still the sole owner.
        std::unique_ptr<EventSequenceExpression> trace = std::make_unique<CSPEventSequenceExpression>(events, count);
        // At this point the sequence expression and trace_handles both hold the same handles. They
        // must be let go here, before the text conversions below can throw, or each would be
        // released twice.
        for (OwnedHandle& taken : trace_handles)
            taken.release();
        return std::make_unique<HasTraceAssertion>(session_of(session), expression, trace, SemanticModel(model),
                                                   to_utf8(location), to_utf8(text));
    });
}

void csp_assertion_transformation_add_tau_priority_over(void* session, void* assertion, cspm_handle event_set)
{
    OwnedHandle handle(event_set);
    // There is no return value to show a failure, so the caller learns of one only from the text
    // recorded on this thread.
    guard(&session_of(session), [&] {
        // Checked first, so an assertion that takes no options is refused before anything is
        // built; the event set's handle is then released by its owner.
        ConfigurableAssertion& target = configurable(assertion);
        std::unique_ptr<EventSetExpression> second = std::make_unique<CSPEventSetExpression>(handle.get());
        handle.release();
        // The first operand is a fixed set holding just tick, already compiled, while the second
        // is the script's expression, which is evaluated later.
        Corvane::BitSet tick;
        tick.insert(CSP::TICK);
        std::unique_ptr<EventSetExpression> first = std::make_unique<CompiledEventSetExpression>(tick);
        std::unique_ptr<ProcessTransformation> transformation =
            std::make_unique<TauPriorityOver>(session_of(session), first, second);
        target.add_transformation(transformation);
    });
}

// The mode is read from the whole text: a text whose characters only end in the bytes of a mode is
// no mode.
uint32_t csp_assetion_set_partial_order_reduction_strategy(void*, void* assertion, const cspm_char* mode)
{
    // A result of 0 has two causes: an unreadable mode, which records no failure text, and an
    // exception, which does. No session is passed on, so a compiler error is recorded with a
    // general text.
    return guard(nullptr, uint32_t{0}, [&] {
        std::optional<Mode> const read = reduction_mode(mode);
        if (!read)
            return uint32_t{0};
        configurable(assertion).set_strategy(PartialOrderReductionStrategy::instance(*read));
        return uint32_t{1};
    });
}

void csp_assertion_free(void* assertion)
{
    // The pointer must come from one of the makers above and must not have been given to a negated
    // assertion, which owns its inner one. Null is allowed and does nothing.
    delete static_cast<Assertion*>(assertion);
}

} // extern "C"
