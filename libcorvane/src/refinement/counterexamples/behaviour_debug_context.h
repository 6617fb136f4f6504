#pragma once

// A debug context turns the behaviours of one counterexample into a tree: each
// behaviour of a composite or wrapped machine is divided into the behaviours of
// the machines it is made of. This file holds the interface front ends and the
// printer read the tree through; the full and eliding contexts implement it.

#include <vector>

namespace Corvane {

class Behaviour;
class Canceller;
class Task;

// Used by one thread at a time; the behaviours it hands out are owned by the
// context and live as long as it does.
class BehaviourDebugContext {
public:
    virtual ~BehaviourDebugContext() = default;

    virtual bool initialise(Task*, Canceller*) { return true; }
    virtual std::vector<Behaviour const*> root_behaviours() const = 0;
    virtual bool divide_behaviour(Behaviour const& behaviour, Task* task, Canceller* canceller) = 0;
    // The children of a behaviour, in order; empty when it was not (yet) divided.
    virtual std::vector<Behaviour const*> behaviour_children(Behaviour const& behaviour) const = 0;
    // Null for a root or a behaviour outside the tree.
    virtual Behaviour const* behaviour_parent(Behaviour const& behaviour) const = 0;
    virtual bool was_divided(Behaviour const& behaviour) const = 0;
};

} // namespace Corvane
