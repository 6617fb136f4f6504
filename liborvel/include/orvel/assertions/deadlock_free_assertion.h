#pragma once

// The assertion of deadlock freedom: the machine never reaches a state that refuses every event (checked in failures or failures-divergences).

#include <memory>

#include "orvel/assertions/property_assertion.h"
#include "orvel/export.h"
#include "orvel/lts/semantic_model.h"

namespace Orvel {
class Session;
}

namespace Orvel::Assertions {

class ORVEL_EXPORT DeadlockFreeAssertion : public PropertyAssertion {
public:
    // A check of a machine of the session: PreconditionError for a machine of
    // another session, one the session did not compile from a process, or a
    // model value outside SemanticModel.
    DeadlockFreeAssertion(const std::shared_ptr<Session>& session, const std::shared_ptr<LTS::Machine>& machine,
                          LTS::SemanticModel model);
    ~DeadlockFreeAssertion() override;

protected:
    DeadlockFreeAssertion();

private:
    friend class AssertionFactory;
};

} // namespace Orvel::Assertions
