// The compiler-object callbacks of the flat interface that the evaluator
// bridge already imports but the CSPM session does not provide yet. Programs
// that link the session library start; a script that reaches one of these
// stops with a panic naming it. Each goes when the CSPM session defines it.

#include "cspm/flat_interface.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"

namespace {

[[noreturn]] void not_built(char const* callback)
{
    Corvane::panic(std::string("The CSPM session does not provide ") + callback + " yet.");
}

} // namespace

extern "C" {

uint8_t corvane_canceller_cancelled(void* canceller)
{
    return canceller != nullptr && static_cast<Corvane::Canceller*>(canceller)->cancelled();
}

void* cspm_process_compiler_new_csp_event(cspm_handle) { not_built("cspm_process_compiler_new_csp_event"); }
void cspm_process_compiler_free_csp_event(void*) { not_built("cspm_process_compiler_free_csp_event"); }
void* cspm_process_compiler_new_csp_process_name(cspm_handle)
{
    not_built("cspm_process_compiler_new_csp_process_name");
}
void cspm_process_compiler_free_csp_process_name(void*)
{
    not_built("cspm_process_compiler_free_csp_process_name");
}
void* csp_new_refinement_assertion(void*, cspm_handle, uint32_t, cspm_handle, const cspm_char*, const cspm_char*)
{
    not_built("csp_new_refinement_assertion");
}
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
void* csp_new_has_trace_assertion(void*, cspm_handle, const cspm_handle*, uint32_t, uint32_t, const cspm_char*,
                                  const cspm_char*)
{
    not_built("csp_new_has_trace_assertion");
}
void csp_assertion_transformation_add_tau_priority_over(void*, void*, cspm_handle)
{
    not_built("csp_assertion_transformation_add_tau_priority_over");
}
uint32_t csp_assetion_set_partial_order_reduction_strategy(void*, void*, const cspm_char*)
{
    not_built("csp_assetion_set_partial_order_reduction_strategy");
}
void csp_assertion_free(void*) { not_built("csp_assertion_free"); }

} // extern "C"
