#pragma once

// The path from the loop index on repeats forever: its last node is the node
// at the loop index.

#include <cstdint>
#include <memory>
#include <vector>

#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT LoopBehaviour : public Behaviour {
public:
    LoopBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                  const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                  const std::vector<LTS::CompiledEvent>& trace, std::uint32_t loop_index);
    ~LoopBehaviour() override;

    // The position in the node path where the loop starts.
    std::uint32_t loop_index() const { return loop_index_; }

private:
    const std::uint32_t loop_index_;
};

} // namespace Orvel::Assertions
