#include "orvel/assertions/property_assertion.h"

#include "api/assertion.h"
#include "api/semantic_model.h"
#include "assertions/assertion_strategy.h"
#include "assertions/property_check_assertions.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"

namespace Orvel::Assertions {

namespace CP = Corvane::ProcessCompiler;

PropertyAssertion::PropertyAssertion() = default;
PropertyAssertion::~PropertyAssertion() = default;

std::shared_ptr<LTS::Machine> PropertyAssertion::machine() const
{
    // Determinism and trace checks are refinements: their process is the implementation.
    std::shared_ptr<LTS::Machine> machine = compiled_machine<Corvane::PropertyAssertion>(
        *data_, [](Corvane::PropertyAssertion const& engine) { return engine.machine(); });
    if (machine != nullptr)
        return machine;
    return compiled_machine<Corvane::RefinementAssertion>(
        *data_, [](Corvane::RefinementAssertion const& engine) { return engine.implementation(); });
}

LTS::SemanticModel PropertyAssertion::semantic_model() const
{
    // The factory makes the property classes for the compiler's property checks only.
    auto const& assertion = static_cast<CP::PropertyCheckAssertion const&>(*data_->compiler_assertion);
    return LTS::from_compiler_semantic_model(assertion.model());
}

} // namespace Orvel::Assertions
