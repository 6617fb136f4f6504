/*
 * Pairs signature texts with message texts and declares the functions that turn such a pair into
 * an exception. A check hands one FunctionText constant and one message, either a constant or a
 * text built for the case, to precondition_violated, which throws. The two library state checks
 * wrap that step, so their callers pass only their own signature. Some texts travel further before
 * use: the reporter texts pass through the proxy task monitor, and the process name texts sit in a
 * SessionValueTexts object. The constants need no set-up before their first use.
 */
#pragma once

// The rules a caller of liborvel must keep, and how breaking one is reported:
// a PreconditionError naming the operation by its full signature. The
// signatures are kept here as fixed texts, written as programs and bindings
// already match them; the compiler's own spelling of a function differs
// between compilers. Nothing here is part of the public headers.

#include <string>

namespace Orvel::FunctionText {

// Sessions, assertions and debug contexts.
inline constexpr char const* session_load_file =
    "std::vector<std::basic_string<char> > Orvel::Session::load_file(const string&)";
// Adjacent literals are joined with nothing between them, so the space that ends a piece is part
// of the signature: "const " and "std::map" give "const std::map". Moving a line break must keep
// that space, or the text that programs match changes.
inline constexpr char const* session_load_strings_as_file =
    "std::vector<std::basic_string<char> > Orvel::Session::load_strings_as_file(const string&, const "
    "std::map<std::basic_string<char>, std::basic_string<char> >&)";
// The spelling is mixed and has to stay so: a string is "std::basic_string<char>" inside a
// template argument but "string" as a plain parameter, and nested templates close with "> >".
inline constexpr char const* session_uncompile_event =
    "std::shared_ptr<Orvel::Evaluator::Event> Orvel::Session::uncompile_event(Orvel::LTS::CompiledEvent) const";
// Event lists are spelt as vectors of unsigned int, although single events elsewhere appear as
// Orvel::LTS::CompiledEvent. Making the two agree would alter a matched text.
inline constexpr char const* has_trace_assertion_constructor =
    "Orvel::Assertions::HasTraceAssertion::HasTraceAssertion(const std::shared_ptr<Orvel::Session>&, const "
    "std::shared_ptr<Orvel::LTS::Machine>&, Orvel::LTS::SemanticModel, const std::vector<unsigned int>&)";
inline constexpr char const* assertion_passed = "bool Orvel::Assertions::Assertion::passed() const";
// The return type belongs to the text, here with its const and its reference; a constructor's text
// starts at the class name instead.
inline constexpr char const* assertion_counterexamples =
    "const std::vector<std::shared_ptr<Orvel::Assertions::Counterexample> >& "
    "Orvel::Assertions::Assertion::counterexamples() const";
inline constexpr char const* debug_context_initialise =
    "void Orvel::Assertions::DebugContext::initialise(Orvel::Canceller*)";
inline constexpr char const* debug_context_root_behaviours =
    "std::vector<std::shared_ptr<Orvel::Assertions::Behaviour> > Orvel::Assertions::DebugContext::root_behaviours() "
    "const";
inline constexpr char const* debug_context_behaviour_children =
    "std::vector<std::shared_ptr<Orvel::Assertions::Behaviour> > "
    "Orvel::Assertions::DebugContext::behaviour_children(const Orvel::Assertions::Behaviour&) const";
// The second parameter is spelt unsigned int here, not CompiledEvent.
inline constexpr char const* debug_context_reveal_tau =
    "std::shared_ptr<Orvel::Assertions::Behaviour> Orvel::Assertions::DebugContext::reveal_tau(const "
    "Orvel::Assertions::Behaviour&, unsigned int) const";
inline constexpr char const* debug_context_reveal_taus_in_trace =
    "std::vector<unsigned int> Orvel::Assertions::DebugContext::reveal_taus_in_trace(const "
    "Orvel::Assertions::Behaviour&) const";
inline constexpr char const* debug_context_full_alphabet =
    "std::vector<unsigned int> Orvel::Assertions::DebugContext::full_alphabet() const";

// Operations of sessions, assertions, counterexamples and debug contexts whose
// rules come from liborvel's own checks of what a program hands in.
inline constexpr char const* session_constructor = "Orvel::Session::Session()";
// The counterpart of session_uncompile_event, but without a trailing const: each text carries the
// qualifiers of its own operation, so one can't be derived from the other by swapping names.
inline constexpr char const* session_compile_event =
    "Orvel::LTS::CompiledEvent Orvel::Session::compile_event(const std::shared_ptr<Orvel::Evaluator::Event>&)";
inline constexpr char const* session_evaluate_process =
    "Orvel::Evaluator::EvaluatorResult<std::shared_ptr<Orvel::LTS::Machine> > "
    "Orvel::Session::evaluate_process(const string&, Orvel::LTS::SemanticModel, Orvel::Canceller*)";
inline constexpr char const* session_machine_name =
    "std::shared_ptr<Orvel::Evaluator::ProcessName> Orvel::Session::machine_name(const "
    "std::shared_ptr<Orvel::LTS::Machine>&) const";
inline constexpr char const* session_machine_node_name =
    "std::shared_ptr<Orvel::Evaluator::ProcessName> Orvel::Session::machine_node_name(const "
    "std::shared_ptr<Orvel::LTS::Machine>&, const std::shared_ptr<Orvel::LTS::Node>&) const";
inline constexpr char const* assertion_execute = "void Orvel::Assertions::Assertion::execute(Orvel::Canceller*)";
// The model stands between the two machines, the specification before it and the implementation
// after it, matching the parameter order of the constructor in refinement_assertion.cpp.
inline constexpr char const* refinement_assertion_constructor =
    "Orvel::Assertions::RefinementAssertion::RefinementAssertion(const std::shared_ptr<Orvel::Session>&, const "
    "std::shared_ptr<Orvel::LTS::Machine>&, Orvel::LTS::SemanticModel, const std::shared_ptr<Orvel::LTS::Machine>&)";
inline constexpr char const* deadlock_free_assertion_constructor =
    "Orvel::Assertions::DeadlockFreeAssertion::DeadlockFreeAssertion(const std::shared_ptr<Orvel::Session>&, const "
    "std::shared_ptr<Orvel::LTS::Machine>&, Orvel::LTS::SemanticModel)";
inline constexpr char const* deterministic_assertion_constructor =
    "Orvel::Assertions::DeterministicAssertion::DeterministicAssertion(const std::shared_ptr<Orvel::Session>&, const "
    "std::shared_ptr<Orvel::LTS::Machine>&, Orvel::LTS::SemanticModel)";
// This and the two texts before it have the same parameter list, so the class name alone tells
// them apart. Here the break falls before "const", and the space after the comma ends the first
// piece.
inline constexpr char const* divergence_free_assertion_constructor =
    "Orvel::Assertions::DivergenceFreeAssertion::DivergenceFreeAssertion(const std::shared_ptr<Orvel::Session>&, "
    "const std::shared_ptr<Orvel::LTS::Machine>&, Orvel::LTS::SemanticModel)";
inline constexpr char const* trace_counterexample_error_event =
    "Orvel::LTS::CompiledEvent Orvel::Assertions::TraceCounterexample::error_event() const";
inline constexpr char const* min_acceptance_counterexample_min_acceptance =
    "const std::vector<unsigned int>& Orvel::Assertions::MinAcceptanceCounterexample::min_acceptance() const";
inline constexpr char const* debug_context_refinement_constructor =
    "Orvel::Assertions::DebugContext::DebugContext(const Orvel::Assertions::RefinementCounterexample&, bool)";
// Both DebugContext constructors end in a bool, and only the counterexample type separates their
// texts; a check shared by the two has to be given the text of the one that was called.
inline constexpr char const* debug_context_property_constructor =
    "Orvel::Assertions::DebugContext::DebugContext(const Orvel::Assertions::PropertyCounterexample&, bool)";

// Machines.
inline constexpr char const* machine_afters =
    "virtual std::vector<std::shared_ptr<Orvel::LTS::Node> > Orvel::LTS::MachineImplementation::afters(const "
    "Orvel::LTS::Node&, Orvel::LTS::CompiledEvent) const";

// Events and process names.
inline constexpr char const* event_equal =
    "virtual bool Orvel::Evaluator::EventImplementation::operator==(const Orvel::Evaluator::Event&) const";
inline constexpr char const* event_not_equal =
    "virtual bool Orvel::Evaluator::EventImplementation::operator!=(const Orvel::Evaluator::Event&) const";
// process_name.cpp puts this text, the one for != and the one for to_string into
// process_name_texts, an object at namespace scope. As constexpr pointers they are set before any
// dynamic initialisation, so the order in which source files are initialised can't leave that
// object with null texts.
inline constexpr char const* process_name_equal =
    "virtual bool Orvel::Evaluator::ProcessNameImplementation::operator==(const Orvel::Evaluator::ProcessName&) const";
// Kept apart from the text for ==, so that a failed != is reported under its own operator.
inline constexpr char const* process_name_not_equal =
    "virtual bool Orvel::Evaluator::ProcessNameImplementation::operator!=(const Orvel::Evaluator::ProcessName&) const";

// Operations whose rules come from liborvel's own start-up, machine and
// progress checks, spelt the same way.
inline constexpr char const* library_init_arguments = "void Orvel::library_init(int*, char***)";
// The overload without arguments; the empty parameter list is what sets it apart from
// library_init_arguments in an error.
inline constexpr char const* library_init = "void Orvel::library_init()";
inline constexpr char const* library_exit = "void Orvel::library_exit()";
// The machine texts name MachineImplementation and start with "virtual", so a caller holding an
// Orvel::LTS::Machine sees the implementing class in the error.
inline constexpr char const* machine_root_node =
    "virtual std::shared_ptr<Orvel::LTS::Node> Orvel::LTS::MachineImplementation::root_node() const";
inline constexpr char const* machine_initials =
    "virtual std::vector<unsigned int> Orvel::LTS::MachineImplementation::initials(const Orvel::LTS::Node&) const";
inline constexpr char const* machine_minimal_acceptances =
    "virtual std::vector<std::vector<unsigned int> > Orvel::LTS::MachineImplementation::minimal_acceptances(const "
    "Orvel::LTS::Node&) const";
inline constexpr char const* machine_transitions =
    "virtual std::vector<Orvel::LTS::Transition> Orvel::LTS::MachineImplementation::transitions(const "
    "Orvel::LTS::Node&) const";
inline constexpr char const* machine_is_divergent =
    "virtual bool Orvel::LTS::MachineImplementation::is_divergent(const Orvel::LTS::Node&, Orvel::Canceller*) const";
inline constexpr char const* machine_alphabet =
    "virtual std::vector<unsigned int> Orvel::LTS::MachineImplementation::alphabet(bool) const";
// Differs from machine_is_divergent by more than a word: that text has a Canceller parameter and
// this one has none.
inline constexpr char const* machine_is_explicitly_divergent =
    "virtual bool Orvel::LTS::MachineImplementation::is_explicitly_divergent(const Orvel::LTS::Node&) const";
inline constexpr char const* machine_has_divergence_labellings =
    "virtual bool Orvel::LTS::MachineImplementation::has_divergence_labellings() const";
inline constexpr char const* machine_has_minimal_acceptance_labellings =
    "virtual bool Orvel::LTS::MachineImplementation::has_minimal_acceptance_labellings() const";
inline constexpr char const* event_to_string =
    "virtual std::string Orvel::Evaluator::EventImplementation::to_string() const";
inline constexpr char const* process_name_to_string =
    "virtual std::string Orvel::Evaluator::ProcessNameImplementation::to_string() const";
inline constexpr char const* reporter_activate = "virtual void Orvel::ProgressReporter::activate()";
// The file and stream reporters override deactivate but call the base first, so this text is
// reported for them too. The throw then leaves their override before the file is closed or the
// stream flushed.
inline constexpr char const* reporter_deactivate = "virtual void Orvel::ProgressReporter::deactivate()";
// Raised when a task is made by a thread that is inside a reporter's callback. It is the engine,
// not the program, that calls this operation, hence the Corvane type in the text.
inline constexpr char const* task_added = "virtual void Orvel::ProxyTaskMonitor::task_added(Corvane::Task*)";

} // namespace Orvel::FunctionText

namespace Orvel {

// Messages of liborvel's own checks.
inline constexpr char const* library_exited_message = "library_exit has been called";
// Shared by activating, deactivating and making a task. Each would lock the monitor's mutex, which
// the thread running the callback already holds, so the check has to come before the lock.
inline constexpr char const* inside_callback_message = "may not be called from a progress reporter's callback";
inline constexpr char const* foreign_node_message = "the node belongs to another machine";
// Given only after the exit test has passed: require_library_initialised reports
// library_exited_message first.
inline constexpr char const* library_not_started_message = "library_init must be called first";
inline constexpr char const* foreign_machine_message = "the machine belongs to another session";
// Distinct from foreign_machine_message: that one speaks of a machine of another session, this one
// of a machine that didn't come from compiling a process of the session.
inline constexpr char const* unregistered_machine_message =
    "the machine was not compiled from a process of the session";
inline constexpr char const* foreign_event_message = "the event belongs to another session";
inline constexpr char const* invalid_event_in_trace_message = "a trace may not hold INVALID_EVENT";
inline constexpr char const* hand_built_counterexample_message = "the counterexample was not made by an assertion";
// Tells the program that a retry on the same context is refused, so the remedy is a new object and
// not a second call.
inline constexpr char const* cancelled_initialise_message =
    "initialise was cancelled before; a new DebugContext must be made";

// "no <what> was given", for an empty shared pointer where an object is needed.
std::string missing_argument_message(char const* what);
// "no event of the session has the number <number>".
std::string unknown_event_message(unsigned int number);

// Throws PreconditionError(function, message).
[[noreturn]] void precondition_violated(char const* function, std::string const& message);
// Raises PreconditionError "library_exit has been called" once library_exit has run.
void require_library_running(char const* function);
// The same, and "library_init must be called first" before library_init has run.
void require_library_initialised(char const* function);

} // namespace Orvel
