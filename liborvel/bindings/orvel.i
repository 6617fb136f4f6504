// The interface of liborvel for SWIG, shared by the language bindings.
//
// This file holds what every binding sees alike: the headers, the classes and
// their ownership (which are held by std::shared_ptr), the list and map
// templates, and the declarations that the bindings wrap differently from the
// headers. What one language needs of its own lives in two files of that
// binding, included at the start (typemaps, features and exception handling
// that must precede the declarations) and at the end:
//   python/orvel_python.i, python/orvel_python_post.i
//   java/orvel_java.i,     java/orvel_java_post.i
%module(directors="1") orvel

%{
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvel/assertions/assertion.h"
#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/assertions/behaviour/explicit_divergence_behaviour.h"
#include "orvel/assertions/behaviour/irrelevant_behaviour.h"
#include "orvel/assertions/behaviour/loop_behaviour.h"
#include "orvel/assertions/behaviour/min_acceptance_behaviour.h"
#include "orvel/assertions/behaviour/segmented_behaviour.h"
#include "orvel/assertions/behaviour/trace_behaviour.h"
#include "orvel/assertions/bfs_refinement_progress.h"
#include "orvel/assertions/counterexample/counterexample.h"
#include "orvel/assertions/counterexample/deadlock_counterexample.h"
#include "orvel/assertions/counterexample/determinism_counterexample.h"
#include "orvel/assertions/counterexample/divergence_counterexample.h"
#include "orvel/assertions/counterexample/min_acceptance_counterexample.h"
#include "orvel/assertions/counterexample/property_counterexample.h"
#include "orvel/assertions/counterexample/refinement_counterexample.h"
#include "orvel/assertions/counterexample/refinement_divergence_counterexample.h"
#include "orvel/assertions/counterexample/trace_counterexample.h"
#include "orvel/assertions/deadlock_free_assertion.h"
#include "orvel/assertions/debug_context.h"
#include "orvel/assertions/deterministic_assertion.h"
#include "orvel/assertions/divergence_free_assertion.h"
#include "orvel/assertions/has_trace_assertion.h"
#include "orvel/assertions/negated_assertion.h"
#include "orvel/assertions/progress.h"
#include "orvel/assertions/property_assertion.h"
#include "orvel/assertions/refinement_assertion.h"
#include "orvel/error.h"
#include "orvel/evaluator/evaluator_result.h"
#include "orvel/evaluator/event.h"
#include "orvel/evaluator/process_name.h"
#include "orvel/library.h"
#include "orvel/lts/events.h"
#include "orvel/lts/machine.h"
#include "orvel/lts/node.h"
#include "orvel/lts/semantic_model.h"
#include "orvel/option.h"
#include "orvel/session.h"
#include "orvel/tasks/canceller.h"
#include "orvel/tasks/progress_reporter.h"
%}

%include <stdint.i>
%include <std_string.i>
%include <std_shared_ptr.i>

#define ORVEL_EXPORT


// ---------------------------------------------------------------------------
// Ownership: these classes are always held by std::shared_ptr, in the API as
// in the bindings. Every other class belongs to the object that made it.
%shared_ptr(Orvel::Session)
%shared_ptr(Orvel::Option)
%shared_ptr(Orvel::Evaluator::Event)
%shared_ptr(Orvel::Evaluator::ProcessName)
%shared_ptr(Orvel::LTS::Machine)
%shared_ptr(Orvel::LTS::Node)
%shared_ptr(Orvel::Assertions::Assertion)
%shared_ptr(Orvel::Assertions::PropertyAssertion)
%shared_ptr(Orvel::Assertions::NegatedAssertion)
%shared_ptr(Orvel::Assertions::RefinementAssertion)
%shared_ptr(Orvel::Assertions::DeadlockFreeAssertion)
%shared_ptr(Orvel::Assertions::DeterministicAssertion)
%shared_ptr(Orvel::Assertions::DivergenceFreeAssertion)
%shared_ptr(Orvel::Assertions::HasTraceAssertion)
%shared_ptr(Orvel::Assertions::Progress)
%shared_ptr(Orvel::Assertions::BFSRefinementProgress)
%shared_ptr(Orvel::Assertions::Counterexample)
%shared_ptr(Orvel::Assertions::PropertyCounterexample)
%shared_ptr(Orvel::Assertions::RefinementCounterexample)
%shared_ptr(Orvel::Assertions::DeadlockCounterexample)
%shared_ptr(Orvel::Assertions::DivergenceCounterexample)
%shared_ptr(Orvel::Assertions::DeterminismCounterexample)
%shared_ptr(Orvel::Assertions::MinAcceptanceCounterexample)
%shared_ptr(Orvel::Assertions::RefinementDivergenceCounterexample)
%shared_ptr(Orvel::Assertions::TraceCounterexample)
%shared_ptr(Orvel::Assertions::Behaviour)
%shared_ptr(Orvel::Assertions::ExplicitDivergenceBehaviour)
%shared_ptr(Orvel::Assertions::IrrelevantBehaviour)
%shared_ptr(Orvel::Assertions::LoopBehaviour)
%shared_ptr(Orvel::Assertions::MinAcceptanceBehaviour)
%shared_ptr(Orvel::Assertions::SegmentedBehaviour)
%shared_ptr(Orvel::Assertions::TraceBehaviour)

// What the language needs ahead of the declarations.
#if defined(SWIGPYTHON)
%include "python/orvel_python.i"
#elif defined(SWIGJAVA)
%include "java/orvel_java.i"
#endif

// Progress reporters can be implemented in the host language.
%feature("director") Orvel::ProgressReporter;
// A reporter is taken out of the task monitor before any part of it goes, a
// director's own part (which leads to the host-language object) first of all:
// an up-call under way on another thread ends first, and none comes after.
// The host languages have no use of their own for the withdrawal.
%ignore Orvel::ProgressReporter::withdraw;
%feature("action") Orvel::ProgressReporter::~ProgressReporter %{
    if (arg1)
        arg1->withdraw();
    delete arg1;
%}

// ---------------------------------------------------------------------------
// What the bindings do not offer, or offer in another form.

// The library is started without a command line.
%ignore Orvel::library_init(int*, char***);
// The API's own precondition failures reach the host language as run-time errors.
%ignore Orvel::PreconditionError;
// Streams are chosen by their identifier.
%ignore Orvel::StreamProgressReporter::StreamProgressReporter(std::ostream&);
// Implementation details that the headers must show.
%ignore Orvel::Assertions::Assertion::Data;
%ignore Orvel::Assertions::Assertion::data_;

// The canceller of a long operation is always given (none where the operation
// is not to be cancelled): the forms without it are not offered.
%ignore Orvel::Session::evaluate_expression(const std::string&);
%ignore Orvel::Session::evaluate_process(const std::string&, LTS::SemanticModel);
%ignore Orvel::Assertions::Assertion::execute();
%ignore Orvel::Assertions::DebugContext::initialise();

// The event numbers that stand for no event and for the internal event.
%ignore Orvel::LTS::INVALID_EVENT;
%ignore Orvel::LTS::TAU;
%constant unsigned int INVALID_EVENT = Orvel::LTS::INVALID_EVENT;
%constant unsigned int TAU = Orvel::LTS::TAU;

// The stream identifiers are named as their enumeration's values.
%rename(StreamIdentifier_StdOut) Orvel::StreamProgressReporter::StdOut;
%rename(StreamIdentifier_StdErr) Orvel::StreamProgressReporter::StdErr;

// A print statement is made from texts or copied.
%ignore Orvel::PrintStatement::PrintStatement(std::string, std::string);
%extend Orvel::PrintStatement {
    PrintStatement(const std::string& source_location, const std::string& expression)
    {
        return new Orvel::PrintStatement(source_location, expression);
    }
    PrintStatement(const Orvel::PrintStatement& other) { return new Orvel::PrintStatement(other); }
}

// ---------------------------------------------------------------------------
// Lists and the text map. In Python their operations keep the interpreter
// lock, as those of Python's own lists do; every other call releases it.
#if defined(SWIGJAVA)
// Java's lists are classes of their own, with natives that SWIG's std_vector.i does not make.
%include "java/orvel_java_lists.i"
#else
#if defined(SWIGPYTHON)
%nothread;
#endif
%include <std_vector.i>
%include <std_map.i>
#if defined(SWIGPYTHON)
// Before the lists' own code, which makes their iterators.
%fragment("OrvelCheckedIterators");
#endif
%template(StringList) std::vector<std::string>;
%template(CompiledEventList) std::vector<unsigned int>;
%template(AcceptanceList) std::vector<std::vector<unsigned int>>;
%template(TraceBehaviourList) std::vector<std::shared_ptr<Orvel::Assertions::TraceBehaviour>>;
%template(EventList) std::vector<std::shared_ptr<Orvel::Evaluator::Event>>;
%template(OptionList) std::vector<std::shared_ptr<Orvel::Option>>;
%template(PrintStatementList) std::vector<Orvel::PrintStatement>;
%template(TransitionList) std::vector<Orvel::LTS::Transition>;
%template(StringStringMap) std::map<std::string, std::string>;
#if defined(SWIGPYTHON)
%thread;
#endif
#endif

// ---------------------------------------------------------------------------
// The API.
%include "orvel/library.h"
%include "orvel/error.h"
%include "orvel/tasks/canceller.h"
%include "orvel/tasks/progress_reporter.h"
%include "orvel/lts/events.h"
%include "orvel/lts/semantic_model.h"
%include "orvel/lts/node.h"
%include "orvel/lts/machine.h"
%include "orvel/evaluator/event.h"
%include "orvel/evaluator/process_name.h"
%include "orvel/evaluator/evaluator_result.h"
%template(StringEvaluatorResult) Orvel::Evaluator::EvaluatorResult<std::string>;
%template(MachineEvaluatorResult) Orvel::Evaluator::EvaluatorResult<std::shared_ptr<Orvel::LTS::Machine>>;
%template(AssertionEvaluatorResult) Orvel::Evaluator::EvaluatorResult<std::shared_ptr<Orvel::Assertions::Assertion>>;
%include "orvel/option.h"
%include "orvel/session.h"
%include "orvel/assertions/progress.h"
%include "orvel/assertions/bfs_refinement_progress.h"
%include "orvel/assertions/assertion.h"
%include "orvel/assertions/property_assertion.h"
%include "orvel/assertions/negated_assertion.h"
%include "orvel/assertions/refinement_assertion.h"
%include "orvel/assertions/deadlock_free_assertion.h"
%include "orvel/assertions/deterministic_assertion.h"
%include "orvel/assertions/divergence_free_assertion.h"
%include "orvel/assertions/has_trace_assertion.h"
%include "orvel/assertions/behaviour/behaviour.h"
%include "orvel/assertions/behaviour/explicit_divergence_behaviour.h"
%include "orvel/assertions/behaviour/irrelevant_behaviour.h"
%include "orvel/assertions/behaviour/loop_behaviour.h"
%include "orvel/assertions/behaviour/min_acceptance_behaviour.h"
%include "orvel/assertions/behaviour/trace_behaviour.h"
%include "orvel/assertions/behaviour/segmented_behaviour.h"
%include "orvel/assertions/counterexample/counterexample.h"
%include "orvel/assertions/counterexample/property_counterexample.h"
%include "orvel/assertions/counterexample/refinement_counterexample.h"
%include "orvel/assertions/counterexample/deadlock_counterexample.h"
%include "orvel/assertions/counterexample/divergence_counterexample.h"
%include "orvel/assertions/counterexample/determinism_counterexample.h"
%include "orvel/assertions/counterexample/min_acceptance_counterexample.h"
%include "orvel/assertions/counterexample/refinement_divergence_counterexample.h"
%include "orvel/assertions/counterexample/trace_counterexample.h"
%include "orvel/assertions/debug_context.h"

#if defined(SWIGPYTHON)
%include "python/orvel_python_post.i"
#elif defined(SWIGJAVA)
%include "java/orvel_java_post.i"
#endif
