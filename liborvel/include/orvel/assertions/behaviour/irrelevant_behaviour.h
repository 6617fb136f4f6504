#pragma once

// A behaviour whose ending does not matter to the failure: the machine took
// part in the trace but not in the step that went wrong.

#include <memory>
#include <vector>

#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT IrrelevantBehaviour : public Behaviour {
public:
    IrrelevantBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                        const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                        const std::vector<LTS::CompiledEvent>& trace);
    ~IrrelevantBehaviour() override;
};

} // namespace Orvel::Assertions
