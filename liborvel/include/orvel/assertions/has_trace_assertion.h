#pragma once

// The assertion that a machine has a trace: in the traces model, that it can
// perform the events in order; in the failures models, that it can and never
// refuses the next event of the trace (nor diverges) before the end.

#include <memory>
#include <vector>

#include "orvel/assertions/property_assertion.h"
#include "orvel/export.h"
#include "orvel/lts/events.h"
#include "orvel/lts/semantic_model.h"

namespace Orvel {
class Session;
}

namespace Orvel::Assertions {

class ORVEL_EXPORT HasTraceAssertion : public PropertyAssertion {
public:
    // The trace holds event numbers of the session. PreconditionError for an
    // empty trace (checked first), INVALID_EVENT or an unknown number in it, a
    // machine of another session or not compiled by it, or a model value
    // outside SemanticModel.
    HasTraceAssertion(const std::shared_ptr<Session>& session, const std::shared_ptr<LTS::Machine>& machine,
                      LTS::SemanticModel model, const std::vector<LTS::CompiledEvent>& trace);
    ~HasTraceAssertion() override;

protected:
    HasTraceAssertion();

private:
    friend class AssertionFactory;
};

} // namespace Orvel::Assertions
