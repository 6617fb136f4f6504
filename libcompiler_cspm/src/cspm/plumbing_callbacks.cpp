// The callbacks of the flat interface that carry the bridge's conversions: failures of callbacks, bit
// sets, fixed process arrays, cancellers, the compiler's named-process table, named processes,
// arguments of processes, events and process names, the auxiliary sequences and progress reports.
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/format.hpp>

#include "compiler/compiler.h"
#include "cspm/callback_failure.h"
#include "cspm/callback_objects.h"
#include "cspm/csp_event.h"
#include "cspm/csp_process_name.h"
#include "cspm/utf32_text.h"
#include "lts/fixed_array.h"
#include "processes/named_process.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

using namespace Corvane;
using namespace Corvane::ProcessCompiler;
using namespace Corvane::ProcessCompiler::CSP;

namespace {

using ProcessArray = FixedArray<ProcessPtr>;

ProcessArray& array_of(void* array)
{
    return *static_cast<ProcessArray*>(array);
}

// Recovers the process behind a bridge pointer and insists that it is compilable. It throws for
// any other kind, so it must be called inside a guard body, as both callers do; an exception must
// not cross into the C caller.
CompilableProcess& compilable(void* process)
{
    auto* compilable = dynamic_cast<CompilableProcess*>(process_of(process));
    if (compilable == nullptr)
        throw std::invalid_argument("The process given to the CSPM session is not a compilable process.");
    return *compilable;
}

} // namespace

extern "C" {

cspm_char* corvane_callback_take_error(void)
{
    // Taking the failure comes first, and no failure gives null. Null also comes back if copying
    // the text fails, since that is the guard's fallback. A text that is returned was made with
    // malloc and belongs to the receiver.
    std::optional<std::string> const text = take_callback_failure();
    if (!text)
        return nullptr;
    return guard(nullptr, static_cast<cspm_char*>(nullptr), [&] { return new_utf32_text(*text); });
}

void* corvane_bitset_new(void)
{
    // The cast to void* gives the lambda the same type as the fallback. The set belongs to the
    // bridge until corvane_bitset_free deletes it.
    return guard(nullptr, static_cast<void*>(nullptr), [] { return static_cast<void*>(new BitSet()); });
}

void corvane_bitset_free(void* bitset)
{
    delete static_cast<BitSet*>(bitset);
}

uint8_t corvane_bitset_member(void* bitset, uint32_t event)
{
    return static_cast<BitSet*>(bitset)->member(event);
}

void corvane_bitset_insert(void* bitset, uint32_t event)
{
    guard(nullptr, [&] { static_cast<BitSet*>(bitset)->insert(event); });
}

void* corvane_fixed_process_array_new(uint32_t count)
{
    // The size is settled here for good: corvane_fixed_process_array_set_index refuses indices
    // beyond it, and the array fits only a process with exactly this many arguments.
    return guard(nullptr, static_cast<void*>(nullptr), [&] { return static_cast<void*>(new ProcessArray(count)); });
}

void corvane_fixed_process_array_set_index(void* array, uint32_t index, void* process)
{
    guard(nullptr, [&] {
        ProcessArray& processes = array_of(array);
        // With 3 entries, indices 0 to 2 pass and 3 throws, before anything is written.
        if (index >= processes.size())
            throw std::out_of_range("Index " + std::to_string(index) + " is beyond a process array of " +
                                    std::to_string(processes.size()) + " entries.");
        // The entry is a ProcessPtr, so the array holds a reference to the process until the entry
        // is overwritten or the array is freed.
        processes[index] = process_of(process);
    });
}

void corvane_fixed_process_array_free(void* array)
{
    delete static_cast<ProcessArray*>(array);
}

uint8_t corvane_canceller_cancelled(void* canceller)
{
    // The null test must stay first, because it keeps cancelled() from being called without an
    // object; no canceller counts as not cancelled.
    return canceller != nullptr && static_cast<Canceller*>(canceller)->cancelled() ? 1 : 0;
}

uint8_t process_compiler_compiler_should_compile_named_process(void* compiler, uint32_t process_name)
{
    // The fallback 0 means that a failed query reads as "do not compile"; only the recorded
    // failure tells the two apart.
    return guard(nullptr, uint8_t{0}, [&] {
        return static_cast<uint8_t>(static_cast<Compiler*>(compiler)->should_explore_named_process(process_name));
    });
}

void process_compiler_compiler_add_named_process(void* compiler, uint32_t process_name, void* process)
{
    guard(nullptr, [&] {
        // The type check runs before the compiler is touched, so a process that is not compilable
        // leaves the named-process table as it was.
        static_cast<Compiler*>(compiler)->add_named_process(process_name, CompilableProcessPtr(&compilable(process)));
    });
}

void* cspm_process_compiler_new_named_process(void* session, void* process_name)
{
    return guard(&session_of(session), static_cast<void*>(nullptr), [&] {
        CSPSession& csp = session_of(session);
        // The name is first turned into the session's number for it, and the process is then
        // looked up by that number.
        unsigned int const id = csp.compile_proc_name(csp_process_name(process_name));
        return hand_out(csp.named_process_for_proc_name(id).get());
    });
}

uint32_t process_compiler_named_process_name(void* named_process)
{
    return guard(nullptr, uint32_t{0}, [&] {
        Process* process = process_of(named_process);
        // The kind check is what makes the static_cast below valid. A failure returns 0, so the
        // caller has to ask corvane_callback_take_error to know that 0 is not a name.
        if (process->kind() != NamedProcessKind)
            throw std::invalid_argument("The process given to the CSPM session is not a named process.");
        return static_cast<uint32_t>(static_cast<NamedProcess*>(process)->name());
    });
}

void process_compiler_process_free(void* process)
{
    // Takes a reference and drops it at once. A process that nobody holds goes from 0 to 1 and
    // back to 0, which destroys it; one with 2 holders goes to 3 and back to 2, and lives on.
    ProcessPtr const dropped(process_of(process));
}

void process_compiler_compilable_process_set_arguments(void* process, void* fixed_process_array)
{
    guard(nullptr, [&] {
        CompilableProcess& target = compilable(process);
        ProcessArray const& arguments = array_of(fixed_process_array);
        // Too few and too many are both refused: a process of 2 arguments rejects an array of 3.
        // The test precedes set_arguments, so a refused process keeps its state.
        if (arguments.size() != target.argument_count())
            throw std::invalid_argument("A process of " + std::to_string(target.argument_count()) +
                                        " arguments was given " + std::to_string(arguments.size()) + ".");
        target.set_arguments(arguments);
    });
}

void* cspm_process_compiler_new_csp_event(cspm_handle event)
{
    return guard(nullptr, static_cast<void*>(nullptr), [&] {
        // The handle is owned before the event is allocated. If the allocation throws, release()
        // has not run yet and the owner still has the handle to dispose of.
        OwnedHandle handle(event);
        auto* made = new CSPEvent(handle.release());
        // This reference is the bridge's own; cspm_process_compiler_free_csp_event gives it back.
        made->retain();
        return static_cast<void*>(made);
    });
}

void cspm_process_compiler_free_csp_event(void* event)
{
    csp_event(event)->release();
}

void* cspm_process_compiler_new_csp_process_name(cspm_handle process_name)
{
    return guard(nullptr, static_cast<void*>(nullptr), [&] {
        OwnedHandle handle(process_name);
        auto* made = new CSPProcessName(handle.release());
        // As for events, the bridge's reference, given back by
        // cspm_process_compiler_free_csp_process_name.
        made->retain();
        return static_cast<void*>(made);
    });
}

void cspm_process_compiler_free_csp_process_name(void* process_name)
{
    csp_process_name(process_name)->release();
}

void csp_process_expression_update_task(void* task, uint32_t processes_found, uint32_t names_found)
{
    guard(nullptr, [&] {
        // With 12 and 3 the line reads "Found 12 processes including 3 names". The cast checks
        // nothing, so the task must really be an AutoFinishingTask.
        static_cast<AutoFinishingTask*>(task)->set_status_line(boost::format("Found %i processes including %i names") %
                                                               processes_found % names_found);
    });
}

void* cspm_process_compiler_new_set_sequence(void)
{
    // Starts empty and is filled by cspm_process_compiler_set_event_seq_set. Handing it to
    // cspm_process_compiler_new_alphabetised_parallel gives it away: that callback deletes it.
    return guard(nullptr, static_cast<void*>(nullptr), [] { return static_cast<void*>(new EventSetSequence()); });
}

void cspm_process_compiler_set_event_seq_set(void* session, void* sequence, void* const* events, uint32_t count)
{
    guard(&session_of(session), [&] {
        // Each call appends one set, so the order of calls is the order of the sets in the
        // sequence.
        static_cast<EventSetSequence*>(sequence)->push_back(session_of(session).compile_event_set(count, events));
    });
}

void* cspm_process_compiler_new_event_pair_sequence(void)
{
    return guard(nullptr, static_cast<void*>(nullptr), [] { return static_cast<void*>(new EventPairSequence()); });
}

void cspm_process_compiler_event_pair_sequence_push(void* session, void* sequence, void* first, void* second)
{
    guard(&session_of(session), [&] {
        // The addresses of the two parameters serve as parallel arrays of length 1, and [0] takes
        // the single pair that results.
        static_cast<EventPairSequence*>(sequence)->push_back(
            session_of(session).compile_event_map(&first, &second, 1)[0]);
    });
}

} // extern "C"
