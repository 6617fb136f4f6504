#pragma once

// The behaviour of a machine that was restarted along the way: each prior
// section is one run, ended by the event that restarted the machine, and the
// last section is the final run.

#include <memory>
#include <vector>

#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class TraceBehaviour;

class ORVEL_EXPORT SegmentedBehaviour : public Behaviour {
public:
    SegmentedBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                       const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                       const std::vector<LTS::CompiledEvent>& trace, const std::shared_ptr<Behaviour>& last,
                       const std::vector<std::shared_ptr<TraceBehaviour>>& prior_sections);
    ~SegmentedBehaviour() override;

    std::shared_ptr<Behaviour> last() const { return last_; }
    std::vector<std::shared_ptr<TraceBehaviour>> prior_sections() const { return prior_sections_; }

private:
    const std::shared_ptr<Behaviour> last_;
    const std::vector<std::shared_ptr<TraceBehaviour>> prior_sections_;
};

} // namespace Orvel::Assertions
