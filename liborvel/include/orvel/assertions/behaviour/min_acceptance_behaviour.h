#pragma once

// After its trace the machine offers the minimal acceptance: a set of events
// of which it must accept one, and nothing less (empty: it deadlocks).

#include <memory>
#include <vector>

#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT MinAcceptanceBehaviour : public Behaviour {
public:
    MinAcceptanceBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                           const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                           const std::vector<LTS::CompiledEvent>& trace,
                           const std::vector<LTS::CompiledEvent>& min_acceptance);
    ~MinAcceptanceBehaviour() override;

    // In ascending order.
    const std::vector<LTS::CompiledEvent>& min_acceptance() const { return min_acceptance_; }

private:
    const std::vector<LTS::CompiledEvent> min_acceptance_;
};

} // namespace Orvel::Assertions
