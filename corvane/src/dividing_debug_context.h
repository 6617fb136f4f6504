#pragma once

// The debug context through which the report divides counterexamples and
// reveals hidden events: every behaviour is divided by its machine, all the way
// down, and a tau of a root behaviour is revealed by following the division to
// the component that performed a visible event at that position. It stands in
// for the engine's eliding debug context until the report can use that one;
// it elides nothing.

#include <map>
#include <memory>
#include <vector>

#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/behaviour_debug_context.h"

namespace Corvane {

class Counterexample;

// Owned by the report for one counterexample; one thread.
class DividingDebugContext : public BehaviourDebugContext {
public:
    // Roots: the specification's and the implementation's behaviour, or the
    // property counterexample's one behaviour (copies).
    explicit DividingDebugContext(Counterexample const& counterexample);

    std::vector<Behaviour const*> root_behaviours() const override;
    bool divide_behaviour(Behaviour const& behaviour, Task* task, Canceller* canceller) override;
    std::vector<Behaviour const*> behaviour_children(Behaviour const& behaviour) const override;
    Behaviour const* behaviour_parent(Behaviour const& behaviour) const override;
    bool was_divided(Behaviour const& behaviour) const override;

    // Divides every behaviour reachable from the roots.
    void divide_all(Task* task, Canceller* canceller);
    // The behaviour's trace with each tau replaced by the visible event it stands for, where known.
    std::vector<unsigned int> reveal_taus_in_trace(Behaviour const& behaviour) const;
    // The component behaviour that performs a visible event at the position; null when not divided.
    Behaviour const* reveal_tau(Behaviour const& behaviour, unsigned int index) const;

private:
    std::vector<std::unique_ptr<Behaviour>> roots_;
    std::map<Behaviour const*, std::unique_ptr<Behaviours>> children_;
    std::map<Behaviour const*, Behaviour const*> parents_;
};

} // namespace Corvane
