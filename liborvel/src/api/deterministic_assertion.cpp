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
    MachineAssertionParts const parts(session, model, FunctionText::deterministic_assertion_constructor);
    std::unique_ptr<CP::ProcessExpression> expression = parts.expression(machine);
    data_ = parts.record(std::make_unique<CP::DeterministicAssertion>(parts.session(), expression, parts.model(),
                                                                      MachineAssertionParts::dynamic_text,
                                                                      MachineAssertionParts::dynamic_text));
}

DeterministicAssertion::~DeterministicAssertion() = default;

} // namespace Orvel::Assertions
