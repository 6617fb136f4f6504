#pragma once

// A counterexample of a check of one machine: one behaviour of it.

#include <memory>

#include "orvel/assertions/counterexample/counterexample.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class Behaviour;

class ORVEL_EXPORT PropertyCounterexample : public Counterexample {
public:
    ~PropertyCounterexample() override;

    const std::shared_ptr<Behaviour>& behaviour() const { return behaviour_; }

protected:
    explicit PropertyCounterexample(const std::shared_ptr<Behaviour>& behaviour);

private:
    std::shared_ptr<Behaviour> behaviour_;
};

} // namespace Orvel::Assertions
