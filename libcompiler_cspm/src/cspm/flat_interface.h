#pragma once
/* The flat interface between the CSPM session library (libcompiler_cspm) and the evaluator bridge
 * (libcompiler_cspm_native): plain C functions in both directions.
 *
 * The bridge exports the cspm_* entry points, with which the CSPM session loads and evaluates scripts.
 * The CSPM session exports the callbacks (corvane_*, process_compiler_*, cspm_process_compiler_* and
 * csp_*), with which the bridge makes compiler objects while it converts evaluated values. Each library
 * defines its own half; neither links against the other: the CSPM session loads the bridge, and the
 * bridge's references to the callbacks are resolved from the loaded CSPM session library at run time.
 *
 * Conventions of every function below:
 * - Texts are NUL-terminated UTF-32. A text argument stays the caller's and is only read during the
 *   call; a text returned (as result or through an out-parameter) was made with malloc by the producer
 *   and is released by the receiver with free.
 * - Arrays are a pointer plus a separate uint32_t count. An array argument stays the caller's; an
 *   array returned through an out-parameter was made with malloc and is released with free, each
 *   element as its function says. A returned array of count 0 may be a null pointer.
 * - A handle (cspm_handle) is a stable reference to a value the bridge keeps: a session, a per-thread
 *   session, an expression, a process value, an event or a process name. Its owner releases it exactly
 *   once with cspm_free_stable_pointer; cspm_clone_stable_pointer gives an independent second handle.
 *   Within one session, the bridge makes one compiler object per distinct event and per distinct
 *   process name.
 * - A status (cspm_status) is 0 on success and nonzero on failure; after a failure the bridge holds an
 *   error text that the caller fetches at once (cspm_session_get_error or cspm_session_thread_get_error)
 *   and no out-parameter may be relied on. Callers preset every out-parameter (null, count 0, kind -1)
 *   before a call, because an evaluation cancelled through its canceller returns 0 without writing them.
 * - Object pointers (compiler objects, cancellers, tasks, the CSPM session) are opaque to the bridge:
 *   it only hands them back to callbacks.
 * - Compiler objects returned by callbacks carry no reference for the caller unless the function says
 *   otherwise.
 * - No C++ exception crosses this interface in either direction. A callback that fails (a constructor
 *   refused its data, memory ran out) frees what it had made, records the failure's text for the
 *   calling thread and returns null (or 0, or nothing); the bridge fetches the text with
 *   corvane_callback_take_error and reports it as an error of the script.
 * - Running out of memory, on either side, is a failure whose text starts with CSPM_OUT_OF_MEMORY_TEXT;
 *   the receiver reports it as such, not as an error of the script.
 */
#include <stdint.h>

#define CSPM_OUT_OF_MEMORY_TEXT "Out of memory"

#ifdef __cplusplus
extern "C" {
typedef char32_t cspm_char;
#else
typedef uint32_t cspm_char;
#endif

typedef void* cspm_handle;
typedef uint32_t cspm_status;

/* Semantic models, numbered as the compiler numbers them. */
enum {
    cspm_default_model = 0,
    cspm_traces_model = 1,
    cspm_failures_model = 2,
    cspm_failures_divergences_model = 3,
    cspm_refusals_model = 4,
    cspm_refusals_divergences_model = 5,
    cspm_revivals_model = 6,
    cspm_revivals_divergences_model = 7
};

/* ---------------------------------------------------------------------------------------------------
 * Entry points of the bridge, in their declaration order. "thread" is a handle made by
 * cspm_session_new_threaded; every entry point accepts a session or a per-thread handle.
 */

/* A new session; the caller ends it with cspm_free_session. */
cspm_handle cspm_new_session(int record_stack_traces);
/* Releases the handle, then the bridge's reference to every event and process name made for the
 * session (through cspm_process_compiler_free_csp_event and cspm_process_compiler_free_csp_process_name).
 * No per-thread handle made from the session may be used afterwards. */
void cspm_free_session(cspm_handle session);
/* The compiler event (CSPEvent) of tau, and of tick; the bridge keeps its reference. */
void* cspm_get_tau(cspm_handle session);
void* cspm_get_tick(cspm_handle session);
/* Loads a file; on success *files holds the *count files read (each text and the array the caller's). */
cspm_status cspm_session_load_file(cspm_handle session, const cspm_char* path, uint32_t* count, cspm_char*** files);
/* The files a script reads (no session); just the path itself when the front end cannot read it. */
void cspm_files_loaded_by_file(const cspm_char* path, uint32_t* count, cspm_char*** files);
cspm_status cspm_session_load_file_from_string(cspm_handle session, const cspm_char* name, const cspm_char* contents);
/* The main file, with includes found among the count (name, contents) pairs. */
cspm_status cspm_session_load_file_from_strings(cspm_handle session, const cspm_char* main_file, uint32_t count,
                                                const cspm_char* const* names, const cspm_char* const* contents);
cspm_status cspm_session_expression_type(cspm_handle session, const cspm_char* expression, cspm_char** type);
/* The loaded script's assertions, made through the assertion callbacks with csp_session as their first
 * argument; the receiver owns each assertion and frees the array. Count 0 before any load. */
cspm_status cspm_session_file_get_assertions(cspm_handle session, void* csp_session, void*** assertions,
                                             uint32_t* count);
/* The loaded script's print statements: expressions and locations, two parallel arrays. */
void cspm_file_get_print_statements(cspm_handle session, cspm_char*** expressions, cspm_char*** locations,
                                    uint32_t* count);
/* The stored error (handed out once), and the pending warnings (handed out and cleared). */
void cspm_session_get_error(cspm_handle session, cspm_char** text);
void cspm_session_get_warnings(cspm_handle session, cspm_char*** warnings, uint32_t* count);
void cspm_session_bound_names(cspm_handle session, cspm_char*** names, uint32_t* count);
void cspm_session_bound_process_names(cspm_handle session, uint32_t include_functions, cspm_char*** names,
                                      uint32_t* count);
/* *process is left null when no process is bound to the name. */
cspm_status cspm_process_for_name(cspm_handle session, cspm_handle name, cspm_handle* process);
cspm_status cspm_session_parse_process(cspm_handle session, const cspm_char* expression, cspm_handle* process);
/* kind 0: an expression (*expression set); 1: an assertion (*assertion set); 2: a declaration. */
cspm_status cspm_session_process_interactive_statement(void* csp_session, cspm_handle session,
                                                       const cspm_char* statement, int32_t* kind, void** assertion,
                                                       cspm_handle* expression);
/* The value of the index-th print statement of the last file loaded, evaluated as the file holds it,
 * so that its errors name the file's own lines; index beyond the file's print statements fails. */
cspm_status cspm_session_evaluate_print_statement(cspm_handle session, uint32_t index, cspm_handle* value);
/* A per-thread copy of the session as it is now; it changes on its own afterwards. */
cspm_handle cspm_session_new_threaded(cspm_handle session);
void cspm_session_thread_get_error(cspm_handle thread, cspm_char** text);
void cspm_session_thread_get_warnings(cspm_handle thread, cspm_char*** warnings, uint32_t* count);
/* Evaluations polling the canceller (a Corvane::Canceller, may be null) through corvane_canceller_cancelled. */
cspm_status cspm_session_thread_evaluate_value(cspm_handle thread, cspm_handle expression, void* canceller,
                                               cspm_char** text);
cspm_status cspm_session_thread_evaluate_expression_to_process(cspm_handle thread, cspm_handle expression,
                                                               void* canceller, cspm_handle* process);
/* The events stay held by the bridge: retain them to keep them. */
cspm_status cspm_session_evaluate_expression_to_event_set(cspm_handle thread, cspm_handle expression, void* canceller,
                                                          void*** events, uint32_t* count);
cspm_status cspm_session_evaluate_expression_to_event(cspm_handle thread, cspm_handle expression, void* canceller,
                                                      void** event);
/* Converts the whole reachable process graph; takes over and releases `process`; *result is unretained. */
cspm_status cspm_session_thread_recursively_construct_process(cspm_handle thread, void* csp_session, void* compiler,
                                                              void* task, cspm_handle process, void* canceller,
                                                              void** result);
/* Converts only the outermost operator; *result is unretained. */
cspm_status cspm_session_thread_construct_process_top_level(cspm_handle thread, void* csp_session, cspm_handle process,
                                                            void* canceller, void** result);
cspm_status cspm_session_thread_process_get_arguments(cspm_handle thread, cspm_handle process, void* canceller,
                                                      cspm_handle** arguments, uint32_t* count);
/* Printing; brief 0 or 1; the receiver frees the text. A set prints its events in the script's order of
   values, whatever order they are given in. */
cspm_char* cspm_pretty_print_event(cspm_handle session, cspm_handle event, uint32_t brief, uint32_t line_width);
cspm_char* cspm_pretty_print_event_set(cspm_handle session, const cspm_handle* events, uint32_t count,
                                       uint32_t line_width);
cspm_char* cspm_pretty_print_process_name(cspm_handle session, cspm_handle name, uint32_t brief, uint32_t line_width);
/* Fills order with the positions 0 .. count - 1 of the events, taken in the script's order of values (the
   order a set prints its events in); equal events keep their order. */
void cspm_order_events(cspm_handle session, const cspm_handle* events, uint32_t count, uint32_t* order);
uint64_t cspm_hash_process_name(cspm_handle name);
/* Where the script defines the process name, as "file:line:col-col"; empty when that is not known. */
cspm_char* cspm_process_name_location(cspm_handle name);
uint8_t cspm_compare_process_names(cspm_handle a, cspm_handle b);
cspm_handle cspm_clone_stable_pointer(cspm_handle handle);
/* Releases one handle of any kind (null ignored). */
void cspm_free_stable_pointer(cspm_handle handle);

/* The evaluator's configuration, set by the CSPM session library when it starts: the worker threads of
 * process conversion, the stack of every evaluation thread (bytes), and the suggested heap (bytes, 0
 * for none; a hint only). Sessions made afterwards use it. */
void cspm_configure_evaluator(uint32_t worker_threads, uint64_t evaluation_stack_size, uint64_t heap_size);
/* Stops whatever the bridge and the front end keep running between calls, and returns when it has
 * stopped; the process goes on. */
void cspm_shut_down_evaluator(void);

/* ---------------------------------------------------------------------------------------------------
 * Callbacks of the CSPM session. `session` is the CSPSession pointer the bridge was given; `events` an
 * array of CSPEvent pointers with its count. A callback that receives a handle takes it over: the object
 * it builds releases the handle when destroyed. Texts and arrays stay the bridge's.
 */

/* The text of the last failure of a callback on the calling thread, made with malloc for the caller to
 * free, and forgotten; null when no callback of this thread failed since the last call. */
cspm_char* corvane_callback_take_error(void);

void* corvane_bitset_new(void);
void corvane_bitset_free(void* bitset);
uint8_t corvane_bitset_member(void* bitset, uint32_t event);
void corvane_bitset_insert(void* bitset, uint32_t event);
void* corvane_fixed_process_array_new(uint32_t count);
void corvane_fixed_process_array_set_index(void* array, uint32_t index, void* process);
void corvane_fixed_process_array_free(void* array);
uint8_t corvane_canceller_cancelled(void* canceller);

uint8_t process_compiler_compiler_should_compile_named_process(void* compiler, uint32_t process_name);
void process_compiler_compiler_add_named_process(void* compiler, uint32_t process_name, void* process);
void* cspm_process_compiler_new_named_process(void* session, void* process_name);
uint32_t process_compiler_named_process_name(void* named_process);
void process_compiler_process_free(void* process);
void process_compiler_compilable_process_set_arguments(void* process, void* fixed_process_array);

/* One reference each, the caller's. */
void* cspm_process_compiler_new_csp_event(cspm_handle event);
void cspm_process_compiler_free_csp_event(void* event);
void* cspm_process_compiler_new_csp_process_name(cspm_handle process_name);
void cspm_process_compiler_free_csp_process_name(void* process_name);

void* csp_new_refinement_assertion(void* session, cspm_handle specification, uint32_t model, cspm_handle implementation,
                                   const cspm_char* location, const cspm_char* text);
/* Takes the inner assertion over, also when it fails. */
void* csp_new_negated_assertion(void* session, void* assertion, const cspm_char* location, const cspm_char* text);
void* csp_new_deadlock_free_assertion(void* session, cspm_handle process, uint32_t model, const cspm_char* location,
                                      const cspm_char* text);
void* csp_new_deterministic_assertion(void* session, cspm_handle process, uint32_t model, const cspm_char* location,
                                      const cspm_char* text);
void* csp_new_livelock_free_assertion(void* session, cspm_handle process, uint32_t model, const cspm_char* location,
                                      const cspm_char* text);
void* csp_new_has_trace_assertion(void* session, cspm_handle process, const cspm_handle* events, uint32_t count,
                                  uint32_t model, const cspm_char* location, const cspm_char* text);
void csp_assertion_transformation_add_tau_priority_over(void* session, void* assertion, cspm_handle event_set);
/* 1 when the mode was set (null: the default mode), 0 when the mode is not known. The name's spelling
 * is part of the interface. */
uint32_t csp_assetion_set_partial_order_reduction_strategy(void* session, void* assertion, const cspm_char* mode);
/* Frees an assertion made by the callbacks above that the bridge never handed back (for example when a
 * later assertion of the same call fails). */
void csp_assertion_free(void* assertion);
void csp_process_expression_update_task(void* task, uint32_t processes_found, uint32_t names_found);

void* cspm_process_compiler_new_set_sequence(void);
void cspm_process_compiler_set_event_seq_set(void* session, void* sequence, void* const* events, uint32_t count);
void* cspm_process_compiler_new_event_pair_sequence(void);
void cspm_process_compiler_event_pair_sequence_push(void* session, void* sequence, void* first, void* second);

void* cspm_process_compiler_new_prefix(void* session, void* event);
void* cspm_process_compiler_new_event_set_prefix(void* session, void* const* events, uint32_t count);
void* cspm_process_compiler_new_chaos(void* session, void* const* events, uint32_t count);
void* cspm_process_compiler_new_run(void* session, void* const* events, uint32_t count);
void* cspm_process_compiler_new_external_choice(void* session, uint32_t arguments);
void* cspm_process_compiler_new_internal_choice(void* session, uint32_t arguments);
void* cspm_process_compiler_new_interleave(void* session, uint32_t arguments);
void* cspm_process_compiler_new_interrupt(void* session);
void* cspm_process_compiler_new_sequential_composition(void* session);
void* cspm_process_compiler_new_sliding_choice(void* session);
void* cspm_process_compiler_new_hiding(void* session, void* const* events, uint32_t count);
void* cspm_process_compiler_new_project(void* session, void* const* events, uint32_t count);
void* cspm_process_compiler_new_exception(void* session, void* const* events, uint32_t count);
void* cspm_process_compiler_new_synchronising_interrupt(void* session, void* const* events, uint32_t count);
void* cspm_process_compiler_new_generalised_parallel(void* session, uint32_t arguments, void* const* events,
                                                     uint32_t count);
void* cspm_process_compiler_new_synchronising_external_choice(void* session, uint32_t arguments, void* const* events,
                                                              uint32_t count);
/* Consumes the sequence of event sets, also when it fails. */
void* cspm_process_compiler_new_alphabetised_parallel(void* session, uint32_t arguments, void* set_sequence);
void* cspm_process_compiler_new_linked_parallel(void* session, void* const* first, void* const* second, uint32_t count);
void* cspm_process_compiler_new_rename(void* session, void* const* first, void* const* second, uint32_t count);
/* `full` and `empty` may be null. */
void* cspm_process_compiler_new_lazy_buffer(void* session, uint32_t capacity, void* const* first, void* const* second,
                                            uint32_t count, void* full, void* empty);
void* cspm_process_compiler_new_compressed_process(void* session, void* compression);

/* Shared compressions, not retained. */
void* cspm_process_compiler_chase_compression(void);
void* cspm_process_compiler_delay_bisimulate_compression(void);
void* cspm_process_compiler_determinise_compression(void);
void* cspm_process_compiler_diamond_compression(void);
void* cspm_process_compiler_enumerate_compression(void);
void* cspm_process_compiler_lazy_enumerate_compression(void);
void* cspm_process_compiler_normalise_compression(void);
void* cspm_process_compiler_strong_bisimulate_compression(void);
void* cspm_process_compiler_tau_loop_factor_compression(void);
void* cspm_process_compiler_weak_bisimulate_compression(void);
/* Consume their sequences, also when they fail; prioritise refuses a sequence without sets. */
void* cspm_process_compiler_prioritise_compression(void* set_sequence);
void* cspm_process_compiler_partial_order_prioritise_compression(void* pair_sequence);
void* cspm_process_compiler_failure_watchdog_compression(void* session, void* const* events, uint32_t count,
                                                         void* event);
void* cspm_process_compiler_trace_watchdog_compression(void* session, void* const* events, uint32_t count, void* event);

#ifdef __cplusplus
}
#endif
