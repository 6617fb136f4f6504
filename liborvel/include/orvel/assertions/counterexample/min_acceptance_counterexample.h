#pragma once

// In SPEC [F= IMPL, IMPL refuses more after some trace than SPEC may: it
// offers a minimal acceptance that none of SPEC's acceptances there covers.

#include <memory>
#include <vector>

#include "orvel/assertions/counterexample/refinement_counterexample.h"
#include "orvel/export.h"
#include "orvel/lts/events.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT MinAcceptanceCounterexample : public RefinementCounterexample {
public:
    // The implementation behaviour of a check's counterexample is a MinAcceptanceBehaviour.
    MinAcceptanceCounterexample(const std::shared_ptr<Behaviour>& specification,
                                const std::shared_ptr<Behaviour>& implementation);
    ~MinAcceptanceCounterexample() override;

    // The implementation's MinAcceptanceBehaviour's acceptance.
    // PreconditionError when the implementation behaviour is no MinAcceptanceBehaviour.
    const std::vector<LTS::CompiledEvent>& min_acceptance() const;
};

} // namespace Orvel::Assertions
