#pragma once

// A counterexample that compares two machines: a behaviour of the
// specification and one of the implementation that it does not allow.

#include <memory>

#include "orvel/assertions/counterexample/counterexample.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class Behaviour;

class ORVEL_EXPORT RefinementCounterexample : public Counterexample {
public:
    ~RefinementCounterexample() override;

    const std::shared_ptr<Behaviour>& specification_behaviour() const { return specification_; }
    const std::shared_ptr<Behaviour>& implementation_behaviour() const { return implementation_; }

protected:
    RefinementCounterexample(const std::shared_ptr<Behaviour>& specification,
                             const std::shared_ptr<Behaviour>& implementation);

private:
    std::shared_ptr<Behaviour> specification_;
    std::shared_ptr<Behaviour> implementation_;
};

} // namespace Orvel::Assertions
