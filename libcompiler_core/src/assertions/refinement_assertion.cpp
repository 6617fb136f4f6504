/*
 * Checks the model, lets the strategy build the engine check from both expressions, then drops
 * them.
 */
#include "assertions/refinement_assertion.h"

#include "assertions/assertion_strategy.h"
#include "errors/compiler_error.h"

namespace Corvane::ProcessCompiler {

RefinementAssertion::RefinementAssertion(Session& session, std::unique_ptr<ProcessExpression>& specification,
                                         SemanticModel model, std::unique_ptr<ProcessExpression>& implementation,
                                         std::string const& source_location, std::string const& text)
    : ConfigurableAssertion(session, source_location, text), specification_(std::move(specification)), model_(model),
      implementation_(std::move(implementation))
{}

RefinementAssertion::~RefinementAssertion() = default;

boost::intrusive_ptr<Corvane::Assertion> RefinementAssertion::internal_compile(Task* task, Canceller* canceller)
{
    // The model is tested as written, with no default put in its place, so Default ends here with
    // an exception.
    if (!is_supported_model(model_))
        throw UnsupportedSemanticModelForAssertionError(model_, *this);
    boost::intrusive_ptr<Corvane::Assertion> result = strategy()->compile_assertion(*this, task, canceller);
    // Both expressions go only after the strategy has returned; if it throws, neither is lost and
    // a later compile can start afresh.
    specification_.reset();
    implementation_.reset();
    return result;
}

} // namespace Corvane::ProcessCompiler
