#pragma once

// The assertion of determinism: after no trace can the machine both perform and refuse an event.

#include <memory>

#include "orvel/assertions/property_assertion.h"
#include "orvel/export.h"
#include "orvel/lts/semantic_model.h"

namespace Orvel {
class Session;
}

namespace Orvel::Assertions {

class ORVEL_EXPORT DeterministicAssertion : public PropertyAssertion {
public:
    // A check of a machine of the session: PreconditionError for a machine of
    // another session, one the session did not compile from a process, or a
    // model value outside SemanticModel.
    DeterministicAssertion(const std::shared_ptr<Session>& session, const std::shared_ptr<LTS::Machine>& machine,
                           LTS::SemanticModel model);
    ~DeterministicAssertion() override;

protected:
    DeterministicAssertion();

private:
    friend class AssertionFactory;
};

} // namespace Orvel::Assertions
