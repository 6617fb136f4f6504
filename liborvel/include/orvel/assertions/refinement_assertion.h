#pragma once

// A refinement assertion SPEC [M= IMPL: IMPL refines SPEC in the semantic
// model M (traces, failures or failures-divergences).

#include <memory>

#include "orvel/assertions/assertion.h"
#include "orvel/export.h"
#include "orvel/lts/semantic_model.h"

namespace Orvel {
class Session;
}

namespace Orvel::LTS {
class Machine;
}

namespace Orvel::Assertions {

class ORVEL_EXPORT RefinementAssertion : public Assertion {
public:
    // A check of two machines of the session: PreconditionError for a machine
    // of another session, one the session did not compile from a process, or
    // a model value outside SemanticModel.
    RefinementAssertion(const std::shared_ptr<Session>& session, const std::shared_ptr<LTS::Machine>& specification,
                        LTS::SemanticModel model, const std::shared_ptr<LTS::Machine>& implementation);
    ~RefinementAssertion() override;

    // The machines as compiled for the check; empty before the first execute
    // compiled them. They wait while an execute runs.
    std::shared_ptr<LTS::Machine> specification() const;
    std::shared_ptr<LTS::Machine> implementation() const;
    // The model as written (Default where none was).
    LTS::SemanticModel model() const;

protected:
    RefinementAssertion();

private:
    friend class AssertionFactory;
};

} // namespace Orvel::Assertions
