#pragma once

// The machine can perform internal events forever.

#include <memory>

#include "orvel/assertions/counterexample/property_counterexample.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT DivergenceCounterexample : public PropertyCounterexample {
public:
    explicit DivergenceCounterexample(const std::shared_ptr<Behaviour>& behaviour);
    ~DivergenceCounterexample() override;
};

} // namespace Orvel::Assertions
