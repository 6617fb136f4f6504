/*
 * Extends a behaviour's path with one final event kept apart from trace(), so a caller showing the
 * whole run must add error_event() after the trace.
 */
#pragma once

// After its trace the machine performs the error event.

#include <memory>
#include <vector>

#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT TraceBehaviour : public Behaviour {
public:
    TraceBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                   const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                   const std::vector<LTS::CompiledEvent>& trace, LTS::CompiledEvent error_event);
    ~TraceBehaviour() override;

    LTS::CompiledEvent error_event() const { return error_event_; }

private:
    // Const, so it is fixed at construction and threads can read it without a lock.
    const LTS::CompiledEvent error_event_;
};

} // namespace Orvel::Assertions
