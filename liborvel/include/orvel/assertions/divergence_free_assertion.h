#pragma once

// The assertion of divergence freedom: the machine never performs internal events forever (checked in failures-divergences).

#include <memory>

#include "orvel/assertions/property_assertion.h"
#include "orvel/export.h"
#include "orvel/lts/semantic_model.h"

namespace Orvel {
class Session;
}

namespace Orvel::Assertions {

class ORVEL_EXPORT DivergenceFreeAssertion : public PropertyAssertion {
public:
    // A check of a machine of the session: PreconditionError for a machine of
    // another session, one the session did not compile from a process, or a
    // model value outside SemanticModel.
    DivergenceFreeAssertion(const std::shared_ptr<Session>& session, const std::shared_ptr<LTS::Machine>& machine,
                            LTS::SemanticModel model);
    ~DivergenceFreeAssertion() override;

protected:
    DivergenceFreeAssertion();

private:
    friend class AssertionFactory;
};

} // namespace Orvel::Assertions
