// Which behaviours can be searched for in another machine, and the search.
#include "refinement/counterexamples/behaviour.h"

#include <algorithm>

#include "lts/events.h"

namespace Corvane {

// The search is a refinement check of machine against a SPEC process built
// from the behaviour. This library has no refinement check to run yet, so the
// search finds nothing and the caller reports no division.
std::unique_ptr<Behaviour> Behaviour::project_behaviour_onto_machine(MachinePtr const&, Node const&, Task*,
                                                                     Canceller*) const
{
    return nullptr;
}

bool Behaviour::can_create_behaviour_assertion() const { return false; }

// A trace needs a final event, or a visible event in it to end on instead.
bool TraceBehaviour::can_create_behaviour_assertion() const
{
    return !node_path().empty() && (event_ != INVALID_EVENT || std::any_of(trace().begin(), trace().end(),
                                                                            [](unsigned int e) { return e > TAU; }));
}

bool MinAcceptanceBehaviour::can_create_behaviour_assertion() const { return !node_path().empty(); }

bool DivergenceBehaviour::can_create_behaviour_assertion() const { return !node_path().empty(); }

bool LoopBehaviour::can_create_behaviour_assertion() const { return !node_path().empty(); }

bool SegmentedBehaviour::can_create_behaviour_assertion() const { return false; }

} // namespace Corvane
