#include "orvel/assertions/deadlock_free_assertion.h"

#include "api/assertion.h"
#include "api/precondition.h"
#include "assertions/assertion_strategy.h"
#include "assertions/property_check_assertions.h"

namespace Orvel::Assertions {

namespace CP = Corvane::ProcessCompiler;

DeadlockFreeAssertion::DeadlockFreeAssertion() = default;

DeadlockFreeAssertion::DeadlockFreeAssertion(const std::shared_ptr<Session>& session,
                                             const std::shared_ptr<LTS::Machine>& machine, LTS::SemanticModel model)
{
    MachineAssertionParts const parts(session, model, FunctionText::deadlock_free_assertion_constructor);
    std::unique_ptr<CP::ProcessExpression> expression = parts.expression(machine);
    data_ = parts.record(std::make_unique<CP::DeadlockFreeAssertion>(parts.session(), expression, parts.model(),
                                                                     MachineAssertionParts::dynamic_text,
                                                                     MachineAssertionParts::dynamic_text));
}

DeadlockFreeAssertion::~DeadlockFreeAssertion() = default;

} // namespace Orvel::Assertions
