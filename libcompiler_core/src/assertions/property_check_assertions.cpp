/*
 * Compiles property checks in two steps. The shared internal_compile settles the model, tests it
 * against the kind and calls construct_assertion; each kind's override then passes itself to the
 * strategy. The process expression must live until the strategy is done with it, so it is dropped
 * last.
 */
#include "assertions/property_check_assertions.h"

#include "assertions/assertion_strategy.h"
#include "errors/compiler_error.h"

namespace Corvane::ProcessCompiler {

PropertyCheckAssertion::PropertyCheckAssertion(Session& session, std::unique_ptr<ProcessExpression>& process,
                                               SemanticModel model, std::string const& source_location,
                                               std::string const& text)
    : ConfigurableAssertion(session, source_location, text), process_(std::move(process)), model_(model)
{}

PropertyCheckAssertion::~PropertyCheckAssertion() = default;

boost::intrusive_ptr<Corvane::Assertion> PropertyCheckAssertion::internal_compile(Task* task, Canceller* canceller)
{
    // The resolved model is the one tested: a deadlock check written with Default is tested as FD
    // and accepted, while one written with T throws.
    SemanticModel const model = this->model();
    if (!is_supported_model(model))
        throw UnsupportedSemanticModelForAssertionError(model, *this);
    boost::intrusive_ptr<Corvane::Assertion> result = construct_assertion(task, canceller);
    // Reached only when construction succeeded; after an exception the expression is still there,
    // so the assertion can be compiled again.
    process_.reset();
    return result;
}

// The overrides look alike but cannot move to the base class: the static type of *this selects the
// strategy's overload, here the one for deadlock freedom.
boost::intrusive_ptr<Corvane::Assertion> DeadlockFreeAssertion::construct_assertion(Task* task,
                                                                                    Canceller* canceller) const
{
    return strategy()->compile_assertion(*this, task, canceller);
}

boost::intrusive_ptr<Corvane::Assertion> DeterministicAssertion::construct_assertion(Task* task,
                                                                                     Canceller* canceller) const
{
    return strategy()->compile_assertion(*this, task, canceller);
}

boost::intrusive_ptr<Corvane::Assertion> LivelockFreeAssertion::construct_assertion(Task* task,
                                                                                    Canceller* canceller) const
{
    return strategy()->compile_assertion(*this, task, canceller);
}

// The base constructor takes the process out of the caller's owner, and this class takes only the
// trace.
HasTraceAssertion::HasTraceAssertion(Session& session, std::unique_ptr<ProcessExpression>& process,
                                     std::unique_ptr<EventSequenceExpression>& trace, SemanticModel model,
                                     std::string const& source_location, std::string const& text)
    : PropertyCheckAssertion(session, process, model, source_location, text), trace_(std::move(trace))
{}

HasTraceAssertion::~HasTraceAssertion() = default;

boost::intrusive_ptr<Corvane::Assertion> HasTraceAssertion::construct_assertion(Task* task, Canceller* canceller) const
{
    return strategy()->compile_assertion(*this, task, canceller);
}

} // namespace Corvane::ProcessCompiler
