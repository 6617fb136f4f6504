// The callbacks of the flat interface that make compiler processes: the CSP process classes, operator
// processes over the CSP operators, lazy buffers and compressed processes. Each returns its process
// with no reference held; the bridge hands it to its receiver at once. Events given as arrays are
// interned with the session first (in array order; of two parallel arrays, the second's event of each
// index before the first's).
#include <memory>
#include <stdexcept>
#include <string>

#include "csp/alphabetised_parallel_operator.h"
#include "csp/chaos_process.h"
#include "csp/event_set_prefix_process.h"
#include "csp/exception_operator.h"
#include "csp/external_choice_process.h"
#include "csp/generalised_parallel_operator.h"
#include "csp/hide_operator.h"
#include "csp/interleave_process.h"
#include "csp/internal_choice_process.h"
#include "csp/interrupt_process.h"
#include "csp/linked_parallel_operator.h"
#include "csp/prefix_process.h"
#include "csp/project_operator.h"
#include "csp/rename_operator.h"
#include "csp/run_process.h"
#include "csp/sequential_composition_process.h"
#include "csp/sliding_choice_process.h"
#include "csp/synchronising_external_choice_operator.h"
#include "csp/synchronising_interrupt_operator.h"
#include "cspm/callback_failure.h"
#include "cspm/callback_objects.h"
#include "cspm/csp_event.h"
#include "processes/compressed_process.h"
#include "processes/lazy_buffer_process.h"
#include "processes/operator_process.h"

using namespace Corvane;
using namespace Corvane::ProcessCompiler;
using namespace Corvane::ProcessCompiler::CSP;

namespace {

// Runs a process callback's body: the made process, or null with the failure recorded.
template <class Body>
void* make_process(void* session, Body&& body)
{
    // Callbacks that intern no events pass null here and so run without a session as context.
    Session const* const context = session != nullptr ? &session_of(session) : nullptr;
    // The explicit void* result matches the guard's fallback. hand_out runs inside the guard as
    // well, so a failure there is recorded like one in the body.
    return guard(context, static_cast<void*>(nullptr), [&]() -> void* { return hand_out(body()); });
}

// An operator process of `operands` arguments over the operator; the operator is held only by it.
Process* operator_process(OperatorPtr const& op, unsigned int operands)
{
    return new OperatorProcess(op, operands);
}

// Interns the events with the session and returns them as a set of their numbers. It may throw, so
// it is called inside make_process bodies, where a failure becomes a null result.
BitSet event_set(void* session, void* const* events, uint32_t count)
{
    return session_of(session).compile_event_set(count, events);
}

} // namespace

extern "C" {

void* cspm_process_compiler_new_prefix(void* session, void* event)
{
    // Unlike the callbacks that take arrays, this one passes the event object itself together with
    // the session, not a number compiled beforehand.
    return make_process(session, [&] { return new CSP::PrefixProcess(session_of(session), csp_event(event)); });
}

void* cspm_process_compiler_new_event_set_prefix(void* session, void* const* events, uint32_t count)
{
    // The set is compiled before the constructor runs, so an event that fails to compile leaves no
    // half-made process behind.
    return make_process(session, [&] { return new EventSetPrefixProcess(event_set(session, events, count), nullptr); });
}

void* cspm_process_compiler_new_chaos(void* session, void* const* events, uint32_t count)
{
    return make_process(session, [&] { return new ChaosProcess(event_set(session, events, count)); });
}

void* cspm_process_compiler_new_run(void* session, void* const* events, uint32_t count)
{
    return make_process(session, [&] { return new RunProcess(event_set(session, events, count)); });
}

void* cspm_process_compiler_new_external_choice(void*, uint32_t arguments)
{
    // The count is the number of operands, not the operands themselves. They arrive later through
    // process_compiler_compilable_process_set_arguments, which demands an array of exactly the
    // process's argument count. The unnamed session is not needed, as no event is interned.
    return make_process(nullptr, [&] { return new ExternalChoiceProcess(arguments); });
}

void* cspm_process_compiler_new_internal_choice(void*, uint32_t arguments)
{
    return make_process(nullptr, [&] { return new InternalChoiceProcess(arguments); });
}

void* cspm_process_compiler_new_interleave(void*, uint32_t arguments)
{
    return make_process(nullptr, [&] { return new InterleaveProcess(arguments); });
}

void* cspm_process_compiler_new_interrupt(void*)
{
    // No operand count is taken here, nor for sequential composition and sliding choice: their
    // constructors leave the caller no choice of it.
    return make_process(nullptr, [] { return new InterruptProcess(); });
}

void* cspm_process_compiler_new_sequential_composition(void*)
{
    return make_process(nullptr, [] { return new SequentialCompositionProcess(); });
}

void* cspm_process_compiler_new_sliding_choice(void*)
{
    return make_process(nullptr, [] { return new SlidingChoiceProcess(); });
}

// Hiding is an operator over one process, hence the operand count of 1; projection and renaming
// use 1 too. The event set belongs to the operator, while the process operand is supplied
// afterwards.
void* cspm_process_compiler_new_hiding(void* session, void* const* events, uint32_t count)
{
    return make_process(session,
                        [&] { return operator_process(new HideOperator(event_set(session, events, count)), 1); });
}

void* cspm_process_compiler_new_project(void* session, void* const* events, uint32_t count)
{
    return make_process(session,
                        [&] { return operator_process(new ProjectOperator(event_set(session, events, count)), 1); });
}

void* cspm_process_compiler_new_exception(void* session, void* const* events, uint32_t count)
{
    // Two operands, fixed here whatever the size of the event set.
    return make_process(session,
                        [&] { return operator_process(new ExceptionOperator(event_set(session, events, count)), 2); });
}

void* cspm_process_compiler_new_synchronising_interrupt(void* session, void* const* events, uint32_t count)
{
    return make_process(session, [&] {
        return operator_process(new SynchronisingInterruptOperator(event_set(session, events, count)), 2);
    });
}

// The two counts are unrelated: arguments is the number of processes and count the length of the
// events array. With 3 and 2, three processes are combined by an operator over the set made from
// two events.
void* cspm_process_compiler_new_generalised_parallel(void* session, uint32_t arguments, void* const* events,
                                                     uint32_t count)
{
    return make_process(session, [&] {
        return operator_process(new GeneralisedParallelOperator(event_set(session, events, count)), arguments);
    });
}

void* cspm_process_compiler_new_synchronising_external_choice(void* session, uint32_t arguments, void* const* events,
                                                              uint32_t count)
{
    // Here too the number of operands comes from the bridge, and one event set serves the whole
    // operator.
    return make_process(session, [&] {
        return operator_process(new SynchronisingExternalChoiceOperator(event_set(session, events, count)), arguments);
    });
}

void* cspm_process_compiler_new_alphabetised_parallel(void*, uint32_t arguments, void* set_sequence)
{
    // Ownership is taken before anything can fail, so the sequence is deleted on success, on a
    // wrong count and on any other failure. The bridge must not use or free it after this call.
    std::unique_ptr<EventSetSequence> const alphabets(static_cast<EventSetSequence*>(set_sequence));
    return make_process(nullptr, [&] {
        // There must be one alphabet for each process: 3 processes with 2 alphabets are refused
        // before the operator is made.
        if (alphabets->size() != arguments)
            throw std::invalid_argument("An alphabetised parallel of " + std::to_string(arguments) +
                                        " processes was given " + std::to_string(alphabets->size()) + " alphabets.");
        return operator_process(new AlphabetisedParallelOperator(*alphabets), arguments);
    });
}

void* cspm_process_compiler_new_linked_parallel(void* session, void* const* first, void* const* second, uint32_t count)
{
    // The arrays are read in parallel: a count of 2 gives the pairs first[0] with second[0] and
    // first[1] with second[1]. The count is of pairs; the operands are 2 regardless.
    return make_process(session, [&] {
        return operator_process(new LinkedParallelOperator(session_of(session).compile_event_map(first, second, count)),
                                2);
    });
}

void* cspm_process_compiler_new_rename(void* session, void* const* first, void* const* second, uint32_t count)
{
    // Uses the same pairing of arrays as the linked parallel, but over a single operand.
    return make_process(session, [&] {
        return operator_process(new RenameOperator(session_of(session).compile_event_map(first, second, count)), 1);
    });
}

void* cspm_process_compiler_new_lazy_buffer(void* session, uint32_t capacity, void* const* first, void* const* second,
                                            uint32_t count, void* full, void* empty)
{
    return make_process(session, [&] {
        CSPSession& csp = session_of(session);
        // The order of these three steps matters for numbering: events new to the session are
        // interned from the map first, then the full event, then the empty one.
        auto const map = csp.compile_event_map(first, second, count);
        // Null means that the buffer has no such event, and is passed on as 0. That cannot be
        // confused with tau or tick, which are events 1 and 2 of a session.
        unsigned int const full_id = full != nullptr ? csp.compile_event(csp_event(full)) : 0;
        unsigned int const empty_id = empty != nullptr ? csp.compile_event(csp_event(empty)) : 0;
        return new LazyBufferProcess(map, capacity, full_id, empty_id);
    });
}

void* cspm_process_compiler_new_compressed_process(void*, void* compression)
{
    // The cast checks nothing at run time, so the pointer must come from a Compression. No events
    // are involved, hence no session.
    return make_process(nullptr,
                        [&] { return new CompressedProcess(static_cast<Compression*>(compression), nullptr); });
}

} // extern "C"
