/*
 * Builds a refinement assertion from two machines and reads its machines and model back. The
 * constructor goes through MachineAssertionParts to fill data_; specification and implementation
 * ask the engine's assertion through compiled_machine, while model asks the compiler's assertion.
 */
#include "orvel/assertions/refinement_assertion.h"

#include "api/assertion.h"
#include "api/precondition.h"
#include "api/semantic_model.h"
#include "assertions/assertion_strategy.h"
#include "assertions/refinement_assertion.h"
#include "refinement/refinement_assertion.h"

namespace Orvel::Assertions {

namespace CP = Corvane::ProcessCompiler;

RefinementAssertion::RefinementAssertion() = default;

RefinementAssertion::RefinementAssertion(const std::shared_ptr<Session>& session,
                                         const std::shared_ptr<LTS::Machine>& specification, LTS::SemanticModel model,
                                         const std::shared_ptr<LTS::Machine>& implementation)
{
    MachineAssertionParts const parts(session, model, FunctionText::refinement_assertion_constructor);
    // Both expressions are built in statements of their own, which fixes the order: the
    // specification is dealt with first, so if both machines are unfit its error is the one
    // raised. Within one argument list the order would be unspecified.
    std::unique_ptr<CP::ProcessExpression> specification_expression = parts.expression(specification);
    std::unique_ptr<CP::ProcessExpression> implementation_expression = parts.expression(implementation);
    data_ = parts.record(std::make_unique<CP::RefinementAssertion>(
        parts.session(), specification_expression, parts.model(), implementation_expression,
        MachineAssertionParts::dynamic_text, MachineAssertionParts::dynamic_text));
}

RefinementAssertion::~RefinementAssertion() = default;

std::shared_ptr<LTS::Machine> RefinementAssertion::specification() const
{
    return compiled_machine<Corvane::RefinementAssertion>(
        *data_, [](Corvane::RefinementAssertion const& engine) { return engine.specification(); });
}

std::shared_ptr<LTS::Machine> RefinementAssertion::implementation() const
{
    return compiled_machine<Corvane::RefinementAssertion>(
        *data_, [](Corvane::RefinementAssertion const& engine) { return engine.implementation(); });
}

LTS::SemanticModel RefinementAssertion::model() const
{
    // Held until the return value is made, so the assertion is read under the lock. The
    // static_cast below checks nothing at run time and relies wholly on the factory's rule.
    std::lock_guard<std::mutex> lock(data_->execute_mutex);
    // The factory makes this class for the compiler's refinement assertions only.
    auto const& assertion = static_cast<CP::RefinementAssertion const&>(*data_->compiler_assertion);
    return LTS::from_compiler_semantic_model(assertion.model());
}

} // namespace Orvel::Assertions
