/*
 * Keeps a division tree for the behaviours of one counterexample. The roots are copies, children_
 * owns the parts of each divided behaviour, and parents_ points back up. Behaviours are identified
 * by address, so lookups work only for pointers obtained from this object. Taus can be revealed
 * only where division has already happened, so divide_all or divide_behaviour must run first.
 */
#include "dividing_debug_context.h"

#include "lts/events.h"
#include "runtime/cancellation.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane {

DividingDebugContext::DividingDebugContext(Counterexample const& counterexample)
{
    // The specification comes first, and callers rely on these positions. A counterexample of
    // neither kind leaves the context without roots.
    if (auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample)) {
        roots_.push_back(violation->specification_behaviour().clone());
        roots_.push_back(violation->implementation_behaviour().clone());
    } else if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample)) {
        roots_.push_back(property->behaviour().clone());
    }
}

std::vector<Behaviour const*> DividingDebugContext::root_behaviours() const
{
    std::vector<Behaviour const*> roots;
    for (auto const& root : roots_)
        roots.push_back(root.get());
    return roots;
}

bool DividingDebugContext::divide_behaviour(Behaviour const& behaviour, Task* task, Canceller* canceller)
{
    // Dividing again would replace the stored children and leave pointers to them dangling, so a
    // repeated call keeps the first division.
    if (was_divided(behaviour))
        return true;
    // A null result is not recorded: the behaviour still counts as undivided, and a later call
    // tries again.
    std::unique_ptr<Behaviours> children = behaviour.divide(task, canceller);
    if (!children)
        return false;
    // Moving the container below does not move the behaviours themselves, so the addresses noted
    // here stay valid.
    for (auto const& child : *children)
        parents_[child.get()] = &behaviour;
    children_[&behaviour] = std::move(children);
    return true;
}

std::vector<Behaviour const*> DividingDebugContext::behaviour_children(Behaviour const& behaviour) const
{
    std::vector<Behaviour const*> children;
    auto const found = children_.find(&behaviour);
    if (found != children_.end())
        for (auto const& child : *found->second)
            children.push_back(child.get());
    return children;
}

Behaviour const* DividingDebugContext::behaviour_parent(Behaviour const& behaviour) const
{
    auto const found = parents_.find(&behaviour);
    return found == parents_.end() ? nullptr : found->second;
}

bool DividingDebugContext::was_divided(Behaviour const& behaviour) const
{
    // A behaviour that was divided into no parts has an entry too, and so counts as divided.
    return children_.count(&behaviour) > 0;
}

// Walks the tree with an explicit stack. A behaviour that cannot be divided adds no children while
// the rest continue; on cancellation, whatever is still pending stays undivided.
void DividingDebugContext::divide_all(Task* task, Canceller* canceller)
{
    std::vector<Behaviour const*> pending = root_behaviours();
    while (!pending.empty()) {
        Behaviour const* const behaviour = pending.back();
        pending.pop_back();
        if (canceller && canceller->cancelled())
            return;
        if (divide_behaviour(*behaviour, task, canceller))
            for (Behaviour const* child : behaviour_children(*behaviour))
                pending.push_back(child);
    }
}

Behaviour const* DividingDebugContext::reveal_tau(Behaviour const& behaviour, unsigned int index) const
{
    if (!was_divided(behaviour))
        return nullptr;
    Behaviour const* current = &behaviour;
    for (;;) {
        Behaviour const* next = nullptr;
        for (Behaviour const* child : behaviour_children(*current)) {
            // A child whose trace is too short, or has 0 at this position, took no part in the
            // step.
            if (index >= child->trace().size() || child->trace()[index] == 0)
                continue;
            if (child->trace()[index] != TAU)
                return child;
            // This child performed a tau itself, so the search goes on inside it and its siblings
            // are not examined.
            next = child;
            break;
        }
        // The descent ends where no child took part or the next one is undivided. The result may
        // therefore still have a tau at this position, which reveal_taus_in_trace checks for.
        if (next == nullptr || !was_divided(*next))
            return next == nullptr ? current : next;
        current = next;
    }
}

std::vector<unsigned int> DividingDebugContext::reveal_taus_in_trace(Behaviour const& behaviour) const
{
    std::vector<unsigned int> trace = behaviour.trace();
    for (unsigned int i = 0; i < trace.size(); ++i) {
        if (trace[i] != TAU)
            continue;
        Behaviour const* const component = reveal_tau(behaviour, i);
        // Only numbers above TAU replace the entry, so an unresolved tau stays and the length
        // never changes. With 40 as a visible event, 30, TAU, 35 becomes 30, 40, 35 if a component
        // performed 40 at position 1.
        if (component && i < component->trace().size() && component->trace()[i] > TAU)
            trace[i] = component->trace()[i];
    }
    return trace;
}

} // namespace Corvane
