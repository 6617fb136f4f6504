#pragma once

// What the checks of one process share: the process's machine and the model
// of the check.

#include <memory>

#include "orvel/assertions/assertion.h"
#include "orvel/export.h"
#include "orvel/lts/semantic_model.h"

namespace Orvel::LTS {
class Machine;
}

namespace Orvel::Assertions {

class ORVEL_EXPORT PropertyAssertion : public Assertion {
public:
    ~PropertyAssertion() override;

    // The machine the check explores (for determinism and trace checks, the
    // implementation side of the refinement they are checked as); empty
    // before the first execute compiled it. Waits while an execute runs.
    std::shared_ptr<LTS::Machine> machine() const;
    // The model of the check: as written, or the check's default.
    LTS::SemanticModel semantic_model() const;

protected:
    PropertyAssertion();
};

} // namespace Orvel::Assertions
