#pragma once

// The machine reaches a state that refuses every event.

#include <memory>

#include "orvel/assertions/counterexample/property_counterexample.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT DeadlockCounterexample : public PropertyCounterexample {
public:
    explicit DeadlockCounterexample(const std::shared_ptr<Behaviour>& behaviour);
    ~DeadlockCounterexample() override;
};

} // namespace Orvel::Assertions
