#pragma once

// The counterexample of a determinism check: two behaviours of the process under
// test after which it both can and can refuse to perform an event. Both are
// divided into component behaviours by the debug views.

#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane {

class DeterminismCounterexample : public RefinementCounterexample {
public:
    DeterminismCounterexample(std::unique_ptr<Behaviour>&& specification, std::unique_ptr<Behaviour>&& implementation)
        : RefinementCounterexample(std::move(specification), std::move(implementation))
    {
    }

    std::unique_ptr<Counterexample> clone() const override
    {
        return std::make_unique<DeterminismCounterexample>(specification_behaviour().clone(),
                                                           implementation_behaviour().clone());
    }
    Type type() const override { return 4; }
    bool should_divide_specification_behaviour() const override { return true; }
};

} // namespace Corvane
