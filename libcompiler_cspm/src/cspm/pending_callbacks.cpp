// The compiler-object callbacks of the flat interface that the evaluator
// bridge already imports but the CSPM session does not provide yet. Programs
// that link the session library start; a script that reaches one of these
// stops with a panic naming it. Each goes when the CSPM session defines it.

#include "cspm/flat_interface.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"

namespace {

// Callers with a return type have no return statement and rely on [[noreturn]], so this must never
// come back. The callback's name is passed as a literal, which has to be changed along with the
// function it names.
[[noreturn]] void not_built(char const* callback)
{
    Corvane::panic(std::string("The CSPM session does not provide ") + callback + " yet.");
}

} // namespace

extern "C" {

// The one callback here with a real answer, given as 1 or 0. A null canceller reads as not
// cancelled, and the test for it must come first because the call goes through the pointer. The
// void* has to come from a Canceller*, as the one that expand_locked() passes to the bridge does.
// Cancellation is only reported here; expand_locked() throws for it once the bridge has returned.
uint8_t corvane_canceller_cancelled(void* canceller)
{
    return canceller != nullptr && static_cast<Corvane::Canceller*>(canceller)->cancelled();
}

// The handle is neither read, kept nor released before the panic. A real maker has to settle with
// the bridge who owns it.
void* cspm_process_compiler_new_csp_event(cspm_handle) { not_built("cspm_process_compiler_new_csp_event"); }
// The release functions panic as well, for a null pointer too, because the argument is not looked
// at.
void cspm_process_compiler_free_csp_event(void*) { not_built("cspm_process_compiler_free_csp_event"); }
void* cspm_process_compiler_new_csp_process_name(cspm_handle)
{
    not_built("cspm_process_compiler_new_csp_process_name");
}
void cspm_process_compiler_free_csp_process_name(void*)
{
    not_built("cspm_process_compiler_free_csp_process_name");
}
// The assertion makers never hand back a null pointer to signal failure: control does not return
// to the caller, so there is no result to test.
void* csp_new_refinement_assertion(void*, cspm_handle, uint32_t, cspm_handle, const cspm_char*, const cspm_char*)
{
    not_built("csp_new_refinement_assertion");
}
// Takes a void* in second place, where the neighbouring makers take a cspm_handle; with C linkage
// the linker compares names only and would not notice if caller and definition disagreed on this.
void* csp_new_negated_assertion(void*, void*, const cspm_char*, const cspm_char*)
{
    not_built("csp_new_negated_assertion");
}
void* csp_new_deadlock_free_assertion(void*, cspm_handle, uint32_t, const cspm_char*, const cspm_char*)
{
    not_built("csp_new_deadlock_free_assertion");
}
void* csp_new_deterministic_assertion(void*, cspm_handle, uint32_t, const cspm_char*, const cspm_char*)
{
    not_built("csp_new_deterministic_assertion");
}
void* csp_new_livelock_free_assertion(void*, cspm_handle, uint32_t, const cspm_char*, const cspm_char*)
{
    not_built("csp_new_livelock_free_assertion");
}
// Neither the handle array nor the two numbers are read, so even a null array gets as far as the
// panic.
void* csp_new_has_trace_assertion(void*, cspm_handle, const cspm_handle*, uint32_t, uint32_t, const cspm_char*,
                                  const cspm_char*)
{
    not_built("csp_new_has_trace_assertion");
}
void csp_assertion_transformation_add_tau_priority_over(void*, void*, cspm_handle)
{
    not_built("csp_assertion_transformation_add_tau_priority_over");
}
// The spelling is part of the symbol. C linkage matches callbacks by name alone, so changing it on
// one side only would break the link.
uint32_t csp_assetion_set_partial_order_reduction_strategy(void*, void*, const cspm_char*)
{
    not_built("csp_assetion_set_partial_order_reduction_strategy");
}
void csp_assertion_free(void*) { not_built("csp_assertion_free"); }

// The bitset functions share one opaque pointer and belong together: if only the maker were given
// a body, its result would still run into a panic at the first insert, member test or release.
void* corvane_bitset_new() { not_built("corvane_bitset_new"); }
void corvane_bitset_free(void*) { not_built("corvane_bitset_free"); }
uint8_t corvane_bitset_member(void*, uint32_t) { not_built("corvane_bitset_member"); }
void corvane_bitset_insert(void*, uint32_t) { not_built("corvane_bitset_insert"); }
// The same holds for the array: making, filling and releasing it have to be provided as a set.
void* corvane_fixed_process_array_new(uint32_t) { not_built("corvane_fixed_process_array_new"); }
void corvane_fixed_process_array_set_index(void*, uint32_t, void*) { not_built("corvane_fixed_process_array_set_index"); }
void corvane_fixed_process_array_free(void*) { not_built("corvane_fixed_process_array_free"); }
// Gives no default answer. Returning 0 or 1 instead would silently steer the caller's choice,
// whereas the panic shows that the question was asked.
uint8_t process_compiler_compiler_should_compile_named_process(void*, uint32_t) { not_built("process_compiler_compiler_should_compile_named_process"); }
// expand_locked() does not come through here: it binds a call's body by calling
// add_named_lazy_process() on its context.
void process_compiler_compiler_add_named_process(void*, uint32_t, void*) { not_built("process_compiler_compiler_add_named_process"); }
void* cspm_process_compiler_new_named_process(void*, void*) { not_built("cspm_process_compiler_new_named_process"); }
uint32_t process_compiler_named_process_name(void*) { not_built("process_compiler_named_process_name"); }
void process_compiler_process_free(void*) { not_built("process_compiler_process_free"); }
// expand_locked() calls set_arguments() on the C++ object itself, so operands of lazily expanded
// processes do not depend on this callback.
void process_compiler_compilable_process_set_arguments(void*, void*) { not_built("process_compiler_compilable_process_set_arguments"); }
void csp_process_expression_update_task(void*, uint32_t, uint32_t) { not_built("csp_process_expression_update_task"); }
// As with the bitset, a sequence is made by one callback and filled by another through an untyped
// pointer, so both must agree on the type behind it.
void* cspm_process_compiler_new_set_sequence() { not_built("cspm_process_compiler_new_set_sequence"); }
void cspm_process_compiler_set_event_seq_set(void*, void*, void* const*, uint32_t) { not_built("cspm_process_compiler_set_event_seq_set"); }
void* cspm_process_compiler_new_event_pair_sequence() { not_built("cspm_process_compiler_new_event_pair_sequence"); }
void cspm_process_compiler_event_pair_sequence_push(void*, void*, void*, void*) { not_built("cspm_process_compiler_event_pair_sequence_push"); }
// A process that reaches expand_locked() as the made object is cast there from void* straight to
// Process*. A real maker must therefore convert its result to Process* before it becomes void*;
// converting from a derived class directly can give a different address.
void* cspm_process_compiler_new_prefix(void*, void*) { not_built("cspm_process_compiler_new_prefix"); }
void* cspm_process_compiler_new_event_set_prefix(void*, void* const*, uint32_t) { not_built("cspm_process_compiler_new_event_set_prefix"); }
void* cspm_process_compiler_new_chaos(void*, void* const*, uint32_t) { not_built("cspm_process_compiler_new_chaos"); }
void* cspm_process_compiler_new_run(void*, void* const*, uint32_t) { not_built("cspm_process_compiler_new_run"); }
void* cspm_process_compiler_new_external_choice(void*, uint32_t) { not_built("cspm_process_compiler_new_external_choice"); }
void* cspm_process_compiler_new_internal_choice(void*, uint32_t) { not_built("cspm_process_compiler_new_internal_choice"); }
void* cspm_process_compiler_new_interleave(void*, uint32_t) { not_built("cspm_process_compiler_new_interleave"); }
void* cspm_process_compiler_new_interrupt(void*) { not_built("cspm_process_compiler_new_interrupt"); }
void* cspm_process_compiler_new_sequential_composition(void*) { not_built("cspm_process_compiler_new_sequential_composition"); }
void* cspm_process_compiler_new_sliding_choice(void*) { not_built("cspm_process_compiler_new_sliding_choice"); }
void* cspm_process_compiler_new_hiding(void*, void* const*, uint32_t) { not_built("cspm_process_compiler_new_hiding"); }
void* cspm_process_compiler_new_project(void*, void* const*, uint32_t) { not_built("cspm_process_compiler_new_project"); }
void* cspm_process_compiler_new_exception(void*, void* const*, uint32_t) { not_built("cspm_process_compiler_new_exception"); }
void* cspm_process_compiler_new_synchronising_interrupt(void*, void* const*, uint32_t) { not_built("cspm_process_compiler_new_synchronising_interrupt"); }
// Two uint32_t arguments surround the array pointer. They have the same type, so swapping them
// would compile without a complaint.
void* cspm_process_compiler_new_generalised_parallel(void*, uint32_t, void* const*, uint32_t) { not_built("cspm_process_compiler_new_generalised_parallel"); }
void* cspm_process_compiler_new_synchronising_external_choice(void*, uint32_t, void* const*, uint32_t) { not_built("cspm_process_compiler_new_synchronising_external_choice"); }
void* cspm_process_compiler_new_alphabetised_parallel(void*, uint32_t, void*) { not_built("cspm_process_compiler_new_alphabetised_parallel"); }
// Two arrays are followed by a single number, here and in the rename maker below.
void* cspm_process_compiler_new_linked_parallel(void*, void* const*, void* const*, uint32_t) { not_built("cspm_process_compiler_new_linked_parallel"); }
void* cspm_process_compiler_new_rename(void*, void* const*, void* const*, uint32_t) { not_built("cspm_process_compiler_new_rename"); }
// The arguments include several untyped pointers, which the compiler cannot tell apart; their
// order has to be checked by hand against the bridge's call.
void* cspm_process_compiler_new_lazy_buffer(void*, uint32_t, void* const*, void* const*, uint32_t, void*, void*) { not_built("cspm_process_compiler_new_lazy_buffer"); }
void* cspm_process_compiler_new_compressed_process(void*, void*) { not_built("cspm_process_compiler_new_compressed_process"); }
// The compression makers without parameters have no input that could tell them apart, so the name
// in the message is the only sign of which one a script reached.
void* cspm_process_compiler_chase_compression() { not_built("cspm_process_compiler_chase_compression"); }
void* cspm_process_compiler_delay_bisimulate_compression() { not_built("cspm_process_compiler_delay_bisimulate_compression"); }
void* cspm_process_compiler_determinise_compression() { not_built("cspm_process_compiler_determinise_compression"); }
void* cspm_process_compiler_diamond_compression() { not_built("cspm_process_compiler_diamond_compression"); }
void* cspm_process_compiler_enumerate_compression() { not_built("cspm_process_compiler_enumerate_compression"); }
void* cspm_process_compiler_lazy_enumerate_compression() { not_built("cspm_process_compiler_lazy_enumerate_compression"); }
void* cspm_process_compiler_normalise_compression() { not_built("cspm_process_compiler_normalise_compression"); }
void* cspm_process_compiler_strong_bisimulate_compression() { not_built("cspm_process_compiler_strong_bisimulate_compression"); }
void* cspm_process_compiler_tau_loop_factor_compression() { not_built("cspm_process_compiler_tau_loop_factor_compression"); }
void* cspm_process_compiler_weak_bisimulate_compression() { not_built("cspm_process_compiler_weak_bisimulate_compression"); }
// From here on the compression makers take arguments, all of them left unread.
void* cspm_process_compiler_prioritise_compression(void*) { not_built("cspm_process_compiler_prioritise_compression"); }
void* cspm_process_compiler_partial_order_prioritise_compression(void*) { not_built("cspm_process_compiler_partial_order_prioritise_compression"); }
void* cspm_process_compiler_failure_watchdog_compression(void*, void* const*, uint32_t, void*) { not_built("cspm_process_compiler_failure_watchdog_compression"); }
void* cspm_process_compiler_trace_watchdog_compression(void*, void* const*, uint32_t, void*) { not_built("cspm_process_compiler_trace_watchdog_compression"); }

} // extern "C"
