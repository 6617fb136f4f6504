#pragma once

// Helpers of the checks that reduce to a refinement of machines they build
// (determinism, has-trace, trace watchdogs): taking a process's machine as a
// component, and building compiled high-level machines and rules.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "lts/high_level_machine.h"
#include "lts/machine.h"

namespace Corvane {

class Canceller;

// The machine itself when it is enumerated or high-level; otherwise a lazily
// enumerated machine over it from its root, so that it is never enumerated up front.
MachinePtr enumerated_or_lazy(MachinePtr const& machine);

// A rule of target format target with no resets.
HighLevelMachine::UnCompiledRule rule(unsigned int event,
                                      std::initializer_list<HighLevelMachine::ComponentEvent> component_events,
                                      std::uint32_t target = 0);

// The compiled high-level machine (root format 0, a job scheduler of its own);
// null when the canceller (which may be null) was cancelled.
MachinePtr compiled_high_level_machine(std::vector<MachinePtr> const& components,
                                       std::deque<HighLevelMachine::UnCompiledFormat> const& formats,
                                       Canceller* canceller);

} // namespace Corvane
