/*
 * Compiles the inner assertion first, through its public compile, and wraps the result in the
 * engine's negation.
 */
#include "assertions/negated_assertion.h"

#include "refinement/negated_assertion.h"

namespace Corvane::ProcessCompiler {

NegatedAssertion::NegatedAssertion(Session& session, std::unique_ptr<Assertion>& inner,
                                   std::string const& source_location, std::string const& text)
    : Assertion(session, source_location, text), inner_(std::move(inner))
{}

NegatedAssertion::~NegatedAssertion() = default;

boost::intrusive_ptr<Corvane::Assertion> NegatedAssertion::internal_compile(Task* task, Canceller* canceller)
{
    // An exception from the inner compile passes straight through, and no negation is then built.
    return new Corvane::NegatedAssertion(inner_->compile(task, canceller));
}

} // namespace Corvane::ProcessCompiler
