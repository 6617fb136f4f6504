/*
 * Builds the check that one machine is free of deadlock under a semantic model. The constructor
 * gives session, model and its own function text to MachineAssertionParts, then keeps in data_ the
 * record that property_record makes for the compiler's assertion class.
 */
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
    data_ = MachineAssertionParts(session, model, FunctionText::deadlock_free_assertion_constructor)
                .property_record<CP::DeadlockFreeAssertion>(machine);
}

DeadlockFreeAssertion::~DeadlockFreeAssertion() = default;

} // namespace Orvel::Assertions
