/*
 * Builds the check that one machine cannot diverge under a semantic model, by way of
 * MachineAssertionParts and its property_record.
 */
#include "orvel/assertions/divergence_free_assertion.h"

#include "api/assertion.h"
#include "api/precondition.h"
#include "assertions/assertion_strategy.h"
#include "assertions/property_check_assertions.h"

namespace Orvel::Assertions {

namespace CP = Corvane::ProcessCompiler;

DivergenceFreeAssertion::DivergenceFreeAssertion() = default;

DivergenceFreeAssertion::DivergenceFreeAssertion(const std::shared_ptr<Session>& session,
                                                 const std::shared_ptr<LTS::Machine>& machine, LTS::SemanticModel model)
{
    // The compiler's class for this check speaks of livelock where the interface speaks of
    // divergence.
    data_ = MachineAssertionParts(session, model, FunctionText::divergence_free_assertion_constructor)
                .property_record<CP::LivelockFreeAssertion>(machine);
}

DivergenceFreeAssertion::~DivergenceFreeAssertion() = default;

} // namespace Orvel::Assertions
