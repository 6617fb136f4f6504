#pragma once

// In SPEC [FD= IMPL, IMPL diverges after a trace where SPEC may not.

#include <memory>

#include "orvel/assertions/counterexample/refinement_counterexample.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT RefinementDivergenceCounterexample : public RefinementCounterexample {
public:
    RefinementDivergenceCounterexample(const std::shared_ptr<Behaviour>& specification,
                                       const std::shared_ptr<Behaviour>& implementation);
    ~RefinementDivergenceCounterexample() override;
};

} // namespace Orvel::Assertions
