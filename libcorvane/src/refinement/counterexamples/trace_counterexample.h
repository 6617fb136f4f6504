#pragma once

// The counterexample of a traces refinement: the implementation performs a
// visible event the SPEC side cannot perform after the same trace.

#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane {

class TraceCounterexample : public RefinementCounterexample {
public:
    TraceCounterexample(std::unique_ptr<Behaviour>&& specification, std::unique_ptr<Behaviour>&& implementation)
        : RefinementCounterexample(std::move(specification), std::move(implementation))
    {
    }

    std::unique_ptr<Counterexample> clone() const override
    {
        return std::make_unique<TraceCounterexample>(specification_behaviour().clone(),
                                                     implementation_behaviour().clone());
    }
    Type type() const override { return 2; }
};

} // namespace Corvane
