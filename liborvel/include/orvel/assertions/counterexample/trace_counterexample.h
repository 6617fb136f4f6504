#pragma once

// In SPEC [T= IMPL, IMPL performs an event that SPEC cannot perform after
// the same trace.

#include <memory>

#include "orvel/assertions/counterexample/refinement_counterexample.h"
#include "orvel/export.h"
#include "orvel/lts/events.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT TraceCounterexample : public RefinementCounterexample {
public:
    // The implementation behaviour of a check's counterexample is a TraceBehaviour.
    TraceCounterexample(const std::shared_ptr<Behaviour>& specification,
                        const std::shared_ptr<Behaviour>& implementation);
    ~TraceCounterexample() override;

    // The event the implementation performs: its TraceBehaviour's error
    // event. PreconditionError when the implementation behaviour is no
    // TraceBehaviour.
    LTS::CompiledEvent error_event() const;
};

} // namespace Orvel::Assertions
