/*
 * Builds the check that one machine is deterministic under a semantic model. MachineAssertionParts
 * takes the session, the model and the function text that names this constructor; its
 * property_record then turns the machine into the record kept in data_.
 */
#include "orvel/assertions/deterministic_assertion.h"

#include "api/assertion.h"
#include "api/precondition.h"
#include "assertions/assertion_strategy.h"
#include "assertions/property_check_assertions.h"

namespace Orvel::Assertions {

namespace CP = Corvane::ProcessCompiler;

DeterministicAssertion::DeterministicAssertion() = default;

DeterministicAssertion::DeterministicAssertion(const std::shared_ptr<Session>& session,
                                               const std::shared_ptr<LTS::Machine>& machine, LTS::SemanticModel model)
{
    data_ = MachineAssertionParts(session, model, FunctionText::deterministic_assertion_constructor)
                .property_record<CP::DeterministicAssertion>(machine);
}

DeterministicAssertion::~DeterministicAssertion() = default;

} // namespace Orvel::Assertions
