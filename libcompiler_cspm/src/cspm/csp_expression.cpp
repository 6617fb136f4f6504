/*
 * Evaluates script expressions to text, an event set or an event sequence. Each evaluation opens
 * its own threaded session, passes the stored handle to the bridge and turns a failing status into
 * that thread's current error. The handles are only read, so an expression can be evaluated again.
 */
#include "cspm/csp_expression.h"

#include "cspm/csp_event.h"
#include "cspm/csp_event_set.h"
#include "cspm/csp_session.h"
#include "cspm/utf32_text.h"
#include "runtime/cancellation.h"

namespace Corvane::ProcessCompiler::CSP {

std::string CSPExpression::evaluate_to_string(Session const& session, Canceller* canceller) const
{
    std::unique_ptr<CSPSession::ThreadedSession> const thread = csp_session(session).new_threaded_session();
    cspm_char* text = nullptr;
    cspm_status const status = cspm_session_thread_evaluate_value(thread->handle(), handle(), canceller, &text);
    // Owned before the checks below, so the text is freed when either of them throws.
    OwnedText const owned(text);
    if (canceller != nullptr && canceller->cancelled())
        throw CancelledException();
    if (status != 0)
        thread->throw_current_error();
    return to_utf8(text);
}

std::unique_ptr<EventSet> CSPEventSetExpression::evaluate_to_set(Session const& session, Canceller* canceller) const
{
    std::unique_ptr<CSPSession::ThreadedSession> const thread = csp_session(session).new_threaded_session();
    void** events = nullptr;
    std::uint32_t count = 0;
    if (cspm_session_evaluate_expression_to_event_set(thread->handle(), handle(), canceller, &events, &count) != 0)
        thread->throw_current_error();
    std::unique_ptr<void*, FreeWithSystemAllocator> const array(events);
    auto set = std::make_unique<CSPEventSet>(count);
    // The entries start out empty, and each one must be filled because printing the set needs a
    // CSPEvent in every place.
    for (std::uint32_t i = 0; i < count; ++i)
        (*set)[i] = csp_event(events[i]);
    if (canceller != nullptr)
        canceller->throw_if_cancelled();
    return set;
}

CSPEventSequenceExpression::CSPEventSequenceExpression(cspm_handle const* handles, std::uint32_t count)
{
    // Reserving first means the one allocation happens before any handle is taken; if it throws,
    // the caller still owns them all.
    handles_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        handles_.emplace_back(handles[i]);
}

std::unique_ptr<std::vector<EventPtr>> CSPEventSequenceExpression::evaluate_to_sequence(Session const& session,
                                                                                        Canceller* canceller) const
{
    auto sequence = std::make_unique<std::vector<EventPtr>>();
    // An empty trace needs no evaluation, so no threaded session is opened.
    if (handles_.empty())
        return sequence;
    std::unique_ptr<CSPSession::ThreadedSession> const thread = csp_session(session).new_threaded_session();
    for (OwnedHandle const& handle : handles_) {
        void* event = nullptr;
        if (cspm_session_evaluate_expression_to_event(thread->handle(), handle.get(), canceller, &event) != 0)
            thread->throw_current_error();
        sequence->push_back(csp_event(event));
        // Checked after each event, so a long trace stops between two elements.
        if (canceller != nullptr)
            canceller->throw_if_cancelled();
    }
    return sequence;
}

} // namespace Corvane::ProcessCompiler::CSP
