#pragma once

// A debug context turns the behaviours of one counterexample into a tree: each
// behaviour of a composite or wrapped machine is divided into the behaviours of
// the machines it is made of. This file holds the interface front ends and the
// printer read the tree through, with the walks and readers that only need
// that interface; the full and eliding contexts implement it.

#include <vector>

#include "lts/bit_set.h"

namespace Corvane {

class Behaviour;
class Canceller;
class Task;

// Used by one thread at a time; the behaviours it hands out are owned by the
// context and live as long as it does. Every behaviour of one tree has the
// same trace length: position i is the same step of the whole system, and a
// behaviour that takes no part in it shows INVALID_EVENT there.
class BehaviourDebugContext {
public:
    virtual ~BehaviourDebugContext() = default;

    virtual bool initialise(Task*, Canceller*) { return true; }
    virtual std::vector<Behaviour const*> root_behaviours() const = 0;
    // False when the canceller cut the division short; the behaviour then stays undivided.
    virtual bool divide_behaviour(Behaviour const& behaviour, Task* task, Canceller* canceller) = 0;
    // Divides the behaviour and everything below it. True when the canceller
    // fired between two divisions (the rest stays undivided; callers test it).
    virtual bool divide_recursively(Behaviour const& behaviour, Task* task, Canceller* canceller);
    virtual bool divide_all(Task* task, Canceller* canceller);
    // The children of a behaviour, in order; empty when it was not (yet) divided.
    virtual std::vector<Behaviour const*> behaviour_children(Behaviour const& behaviour) const = 0;
    // Null for a root or a behaviour outside the tree.
    virtual Behaviour const* behaviour_parent(Behaviour const& behaviour) const = 0;
    // The deepest behaviour below this one that performs a visible event at
    // the step; the behaviour itself when none of its children moves there;
    // null when the step is the own internal move of an undivided behaviour.
    virtual Behaviour const* reveal_tau(Behaviour const& behaviour, unsigned int index) const;
    // The behaviours below this one that take part in the step at the lowest
    // level (the last child's first); empty when the walk meets an undivided behaviour.
    virtual std::vector<Behaviour const*> leaf_events(Behaviour const& behaviour, unsigned int index) const;
    virtual bool was_divided(Behaviour const& behaviour) const = 0;

    // The events of every machine of the tree, tau excluded.
    BitSet full_alphabet() const;
    // The trace with each TAU replaced by the event that reveal_tau finds there, where it finds one.
    std::vector<unsigned int> reveal_taus_in_trace(Behaviour const& behaviour) const;
};

} // namespace Corvane
