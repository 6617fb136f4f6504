/*
 * Walks the tree of divided behaviours through the interface's virtual methods and keeps no state
 * of its own. Division runs depth first from one behaviour or from each root in turn. The readers
 * then follow one trace index downwards from parent to child, which works only because position i
 * means the same step in every trace of a tree. They stop at undivided behaviours, so the tree has
 * to be divided before they can give full answers.
 */
#include "refinement/counterexamples/behaviour_debug_context.h"

#include "lts/events.h"
#include "lts/machine.h"
#include "refinement/counterexamples/behaviour.h"
#include "runtime/cancellation.h"

namespace Corvane {

namespace {

// The event at the step; a trace too short to have it did not move there.
unsigned int event_at(Behaviour const& behaviour, unsigned int index)
{
    return index < behaviour.trace().size() ? behaviour.trace()[index] : INVALID_EVENT;
}

} // namespace

bool BehaviourDebugContext::divide_recursively(Behaviour const& behaviour, Task* task, Canceller* canceller)
{
    std::vector<Behaviour const*> stack{&behaviour};
    while (!stack.empty()) {
        if (canceller != nullptr && canceller->cancelled())
            return true;
        Behaviour const* next = stack.back();
        stack.pop_back();
        // A behaviour that was divided before is not divided again, but its children are still
        // walked, so a later call picks up the work that a cancelled one left.
        if (!was_divided(*next) && !divide_behaviour(*next, task, canceller))
            return false;
        for (Behaviour const* child : behaviour_children(*next))
            stack.push_back(child);
    }
    return true;
}

bool BehaviourDebugContext::divide_all(Task* task, Canceller* canceller)
{
    for (Behaviour const* root : root_behaviours())
        if (!divide_recursively(*root, task, canceller))
            return false;
    return true;
}

Behaviour const* BehaviourDebugContext::reveal_tau(Behaviour const& behaviour, unsigned int index) const
{
    Behaviour const* current = &behaviour;
    while (was_divided(*current)) {
        Behaviour const* tau_child = nullptr;
        for (Behaviour const* child : behaviour_children(*current)) {
            unsigned int const event = event_at(*child, index);
            // The scan ends at the first child that moves: a TAU child is descended into, a child
            // with a visible event is the answer. Children showing INVALID_EVENT are passed over.
            if (event == TAU) {
                tau_child = child;
                break;
            }
            if (event != INVALID_EVENT)
                return child;
        }
        if (tau_child == nullptr)
            return current;
        current = tau_child;
    }
    return nullptr;
}

std::vector<Behaviour const*> BehaviourDebugContext::leaf_events(Behaviour const& behaviour, unsigned int index) const
{
    std::vector<Behaviour const*> leaves;
    std::vector<Behaviour const*> stack{&behaviour};
    while (!stack.empty()) {
        Behaviour const* next = stack.back();
        stack.pop_back();
        // One undivided behaviour discards the leaves already gathered, so a caller gets a
        // complete list or none.
        if (!was_divided(*next))
            return {};
        bool pushed = false;
        for (Behaviour const* child : behaviour_children(*next)) {
            if (event_at(*child, index) != INVALID_EVENT) {
                stack.push_back(child);
                pushed = true;
            }
        }
        if (!pushed)
            leaves.push_back(next);
    }
    return leaves;
}

BitSet BehaviourDebugContext::full_alphabet() const
{
    BitSet alphabet;
    std::vector<Behaviour const*> stack = root_behaviours();
    while (!stack.empty()) {
        Behaviour const* next = stack.back();
        stack.pop_back();
        alphabet.setunion(next->machine()->alphabet(false));
        for (Behaviour const* child : behaviour_children(*next))
            stack.push_back(child);
    }
    return alphabet;
}

std::vector<unsigned int> BehaviourDebugContext::reveal_taus_in_trace(Behaviour const& behaviour) const
{
    std::vector<unsigned int> trace = behaviour.trace();
    for (unsigned int i = 0; i < trace.size(); ++i) {
        if (trace[i] != TAU)
            continue;
        // The revealed behaviour may itself show TAU, when none of its children moves at i; the
        // entry then stays TAU.
        if (Behaviour const* revealed = reveal_tau(behaviour, i))
            trace[i] = event_at(*revealed, i);
    }
    return trace;
}

} // namespace Corvane
