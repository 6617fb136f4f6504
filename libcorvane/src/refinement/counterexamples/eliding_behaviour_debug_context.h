#pragma once

// The debug context front ends show: the full context's tree with every level
// hidden whose machine only wraps one machine (node-map wrapped machines, the
// lazily enumerated machine, the reduction machines, the counterexample-eliding
// machine). Such a behaviour stays only where its division gave no child, or
// as a root whose division gave more than one.

#include <memory>
#include <unordered_map>
#include <vector>

#include "refinement/counterexamples/behaviour_debug_context.h"

namespace Corvane {

class FullBehaviourDebugContext;
class PropertyCounterexample;
class SpecificationViolationCounterexample;

// Owns its full context, which owns every behaviour it hands out; its roots
// are set by initialise, which must be called first. One thread at a time.
class ElidingBehaviourDebugContext : public BehaviourDebugContext {
public:
    explicit ElidingBehaviourDebugContext(Behaviour const& behaviour);
    ElidingBehaviourDebugContext(Behaviour const& specification, Behaviour const& implementation,
                                 bool divide_specification);
    explicit ElidingBehaviourDebugContext(SpecificationViolationCounterexample const& counterexample);
    explicit ElidingBehaviourDebugContext(PropertyCounterexample const& counterexample);
    ~ElidingBehaviourDebugContext() override;

    bool initialise(Task* task, Canceller* canceller) override;
    std::vector<Behaviour const*> root_behaviours() const override;
    bool divide_behaviour(Behaviour const& behaviour, Task* task, Canceller* canceller) override;
    std::vector<Behaviour const*> behaviour_children(Behaviour const& behaviour) const override;
    Behaviour const* behaviour_parent(Behaviour const& behaviour) const override;
    bool was_divided(Behaviour const& behaviour) const override;

private:
    explicit ElidingBehaviourDebugContext(std::unique_ptr<FullBehaviourDebugContext> full);

    std::vector<Behaviour const*> roots_;
    std::unique_ptr<FullBehaviourDebugContext> full_;
    std::unordered_map<Behaviour const*, std::vector<Behaviour const*>> children_;
    std::unordered_map<Behaviour const*, Behaviour const*> parents_;
};

} // namespace Corvane
