#pragma once

// Two behaviours of one process that show it is not deterministic: after the
// same trace it can both perform an event and refuse it.

#include <memory>

#include "orvel/assertions/counterexample/refinement_counterexample.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT DeterminismCounterexample : public RefinementCounterexample {
public:
    DeterminismCounterexample(const std::shared_ptr<Behaviour>& specification,
                              const std::shared_ptr<Behaviour>& implementation);
    ~DeterminismCounterexample() override;
};

} // namespace Orvel::Assertions
