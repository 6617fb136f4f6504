#pragma once

// The last node of the path is marked divergent by its machine.

#include <memory>
#include <vector>

#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT ExplicitDivergenceBehaviour : public Behaviour {
public:
    ExplicitDivergenceBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                                const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                                const std::vector<LTS::CompiledEvent>& trace);
    ~ExplicitDivergenceBehaviour() override;
};

} // namespace Orvel::Assertions
