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
inline constexpr char const* session_load_strings_as_file =
    "std::vector<std::basic_string<char> > Orvel::Session::load_strings_as_file(const string&, const "
    "std::map<std::basic_string<char>, std::basic_string<char> >&)";
inline constexpr char const* session_uncompile_event =
    "std::shared_ptr<Orvel::Evaluator::Event> Orvel::Session::uncompile_event(Orvel::LTS::CompiledEvent) const";
inline constexpr char const* has_trace_assertion_constructor =
    "Orvel::Assertions::HasTraceAssertion::HasTraceAssertion(const std::shared_ptr<Orvel::Session>&, const "
    "std::shared_ptr<Orvel::LTS::Machine>&, Orvel::LTS::SemanticModel, const std::vector<unsigned int>&)";
inline constexpr char const* assertion_passed = "bool Orvel::Assertions::Assertion::passed() const";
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
inline constexpr char const* debug_context_reveal_tau =
    "std::shared_ptr<Orvel::Assertions::Behaviour> Orvel::Assertions::DebugContext::reveal_tau(const "
    "Orvel::Assertions::Behaviour&, unsigned int) const";
inline constexpr char const* debug_context_reveal_taus_in_trace =
    "std::vector<unsigned int> Orvel::Assertions::DebugContext::reveal_taus_in_trace(const "
    "Orvel::Assertions::Behaviour&) const";
inline constexpr char const* debug_context_full_alphabet =
    "std::vector<unsigned int> Orvel::Assertions::DebugContext::full_alphabet() const";

// Machines.
inline constexpr char const* machine_afters =
    "virtual std::vector<std::shared_ptr<Orvel::LTS::Node> > Orvel::LTS::MachineImplementation::afters(const "
    "Orvel::LTS::Node&, Orvel::LTS::CompiledEvent) const";

// Events and process names.
inline constexpr char const* event_equal =
    "virtual bool Orvel::Evaluator::EventImplementation::operator==(const Orvel::Evaluator::Event&) const";
inline constexpr char const* event_not_equal =
    "virtual bool Orvel::Evaluator::EventImplementation::operator!=(const Orvel::Evaluator::Event&) const";
inline constexpr char const* process_name_equal =
    "virtual bool Orvel::Evaluator::ProcessNameImplementation::operator==(const Orvel::Evaluator::ProcessName&) const";
inline constexpr char const* process_name_not_equal =
    "virtual bool Orvel::Evaluator::ProcessNameImplementation::operator!=(const Orvel::Evaluator::ProcessName&) const";

// Operations whose rules come from liborvel's own start-up, machine and
// progress checks, spelt the same way.
inline constexpr char const* library_init_arguments = "void Orvel::library_init(int*, char***)";
inline constexpr char const* library_init = "void Orvel::library_init()";
inline constexpr char const* library_exit = "void Orvel::library_exit()";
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
inline constexpr char const* reporter_deactivate = "virtual void Orvel::ProgressReporter::deactivate()";
inline constexpr char const* task_added = "virtual void Orvel::ProxyTaskMonitor::task_added(Corvane::Task*)";

} // namespace Orvel::FunctionText

namespace Orvel {

// Messages of liborvel's own checks.
inline constexpr char const* library_exited_message = "library_exit has been called";
inline constexpr char const* inside_callback_message = "may not be called from a progress reporter's callback";
inline constexpr char const* foreign_node_message = "the node belongs to another machine";

// Throws PreconditionError(function, message).
[[noreturn]] void precondition_violated(char const* function, std::string const& message);
// Raises PreconditionError "library_exit has been called" once library_exit has run.
void require_library_running(char const* function);

} // namespace Orvel
