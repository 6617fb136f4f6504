// The callbacks of the flat interface that give compressions: the ten shared simple compressions
// (returned without a reference), prioritise in its set and pair forms, and the two watchdogs (new,
// with no reference held).
#include <memory>
#include <stdexcept>

#include "compressions/compression.h"
#include "compressions/prioritise.h"
#include "compressions/watchdog.h"
#include "cspm/callback_failure.h"
#include "cspm/callback_objects.h"
#include "cspm/csp_event.h"
#include "csp/conventions.h"

using namespace Corvane;
using namespace Corvane::ProcessCompiler;
using namespace Corvane::ProcessCompiler::CSP;

namespace {

template <class Body>
void* make_compression(void* session, Body&& body)
{
    Session const* const context = session != nullptr ? &session_of(session) : nullptr;
    return guard(context, static_cast<void*>(nullptr), [&]() -> void* { return hand_out(body()); });
}

void* shared(CompressionPtr const& compression)
{
    return hand_out(compression.get());
}

// The watched set first, then the signal event.
template <class Watchdog>
void* watchdog(void* session, void* const* events, uint32_t count, void* event)
{
    return make_compression(session, [&] {
        CSPSession& csp = session_of(session);
        BitSet const alphabet = csp.compile_event_set(count, events);
        return new Watchdog(alphabet, csp.compile_event(csp_event(event)));
    });
}

} // namespace

extern "C" {

void* cspm_process_compiler_chase_compression(void)
{
    return shared(Chase());
}
void* cspm_process_compiler_delay_bisimulate_compression(void)
{
    return shared(DelayBisimulate());
}
void* cspm_process_compiler_determinise_compression(void)
{
    return shared(Determinise());
}
void* cspm_process_compiler_diamond_compression(void)
{
    return shared(Diamond());
}
void* cspm_process_compiler_enumerate_compression(void)
{
    return shared(Enumerate());
}
void* cspm_process_compiler_lazy_enumerate_compression(void)
{
    return shared(LazyEnumerate());
}
void* cspm_process_compiler_normalise_compression(void)
{
    return shared(Normalise());
}
void* cspm_process_compiler_strong_bisimulate_compression(void)
{
    return shared(StrongBisimulate());
}
void* cspm_process_compiler_tau_loop_factor_compression(void)
{
    return shared(TauLoopFactor());
}
void* cspm_process_compiler_weak_bisimulate_compression(void)
{
    return shared(WeakBisimulate());
}

// Tick joins the first level (and the compression adds tau to it). A sequence without levels is
// refused rather than given a first level it does not have.
void* cspm_process_compiler_prioritise_compression(void* set_sequence)
{
    std::unique_ptr<EventSetSequence> const levels(static_cast<EventSetSequence*>(set_sequence));
    return make_compression(nullptr, [&] {
        if (levels->empty())
            throw std::invalid_argument("prioritise needs at least one set of events.");
        levels->front().insert(CSP::TICK);
        return new Prioritise(*levels);
    });
}

void* cspm_process_compiler_partial_order_prioritise_compression(void* pair_sequence)
{
    std::unique_ptr<EventPairSequence> const pairs(static_cast<EventPairSequence*>(pair_sequence));
    return make_compression(nullptr, [&] { return new Prioritise(*pairs); });
}

void* cspm_process_compiler_failure_watchdog_compression(void* session, void* const* events, uint32_t count,
                                                         void* event)
{
    return watchdog<FailureWatchdog>(session, events, count, event);
}

void* cspm_process_compiler_trace_watchdog_compression(void* session, void* const* events, uint32_t count, void* event)
{
    return watchdog<TraceWatchdog>(session, events, count, event);
}

} // extern "C"
