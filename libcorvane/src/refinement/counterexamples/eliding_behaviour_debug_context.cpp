/*
 * Filters the full context's behaviour tree so that levels which only wrap one machine don't show.
 * The full context makes every division and owns the behaviours, while this one keeps plain
 * pointers to them in its own roots, children and parents. A call to initialise fills the roots;
 * divide_behaviour then divides through the full context, replaces wrapping children by what lies
 * below them and records the result. The query methods only read what was recorded.
 */
#include "refinement/counterexamples/eliding_behaviour_debug_context.h"

#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/full_behaviour_debug_context.h"
#include "runtime/cancellation.h"

namespace Corvane {

ElidingBehaviourDebugContext::ElidingBehaviourDebugContext(std::unique_ptr<FullBehaviourDebugContext> full)
    : full_(std::move(full))
{}

ElidingBehaviourDebugContext::ElidingBehaviourDebugContext(Behaviour const& behaviour)
    : ElidingBehaviourDebugContext(std::make_unique<FullBehaviourDebugContext>(behaviour))
{}

ElidingBehaviourDebugContext::ElidingBehaviourDebugContext(Behaviour const& specification,
                                                           Behaviour const& implementation, bool divide_specification)
    : ElidingBehaviourDebugContext(
          std::make_unique<FullBehaviourDebugContext>(specification, implementation, divide_specification))
{}

ElidingBehaviourDebugContext::ElidingBehaviourDebugContext(SpecificationViolationCounterexample const& counterexample)
    : ElidingBehaviourDebugContext(std::make_unique<FullBehaviourDebugContext>(counterexample))
{}

ElidingBehaviourDebugContext::ElidingBehaviourDebugContext(PropertyCounterexample const& counterexample)
    : ElidingBehaviourDebugContext(std::make_unique<FullBehaviourDebugContext>(counterexample))
{}

ElidingBehaviourDebugContext::~ElidingBehaviourDebugContext() = default;

bool ElidingBehaviourDebugContext::initialise(Task* task, Canceller* canceller)
{
    full_->initialise(task, canceller);
    // A call after one that failed starts afresh.
    roots_.clear();
    for (Behaviour const* root : full_->root_behaviours()) {
        roots_.push_back(root);
        // The order of the tests matters: a successful divide_behaviour has recorded an entry, so
        // at() finds it. Since nested wrappers are already spliced out there, one step down is
        // enough. A wrapping root with the single child P is replaced by P; with two children, or
        // a cancelled division, it stays a root.
        if (root->division_type() == 1 && divide_behaviour(*root, task, canceller) && children_.at(root).size() == 1)
            roots_.back() = children_.at(root).front();
    }
    // Must follow the replacement above, because divide_behaviour recorded the hidden root as its
    // child's parent. Overwriting that with null makes an upward walk end at the visible root.
    for (Behaviour const* root : roots_)
        parents_[root] = nullptr;
    return true;
}

std::vector<Behaviour const*> ElidingBehaviourDebugContext::root_behaviours() const
{
    return roots_;
}

bool ElidingBehaviourDebugContext::divide_behaviour(Behaviour const& behaviour, Task* task, Canceller* canceller)
{
    // The full context may already hold this division, for instance a SPEC root it marked as
    // divided with no children, or a division made before a cancelled call.
    if (!full_->was_divided(behaviour) && !full_->divide_behaviour(behaviour, task, canceller))
        return false;
    std::vector<Behaviour const*> children = full_->behaviour_children(behaviour);
    // A wrapping level is replaced by its children; the entries before it are
    // settled, so the scan goes on at its first child.
    for (std::size_t i = 0; i < children.size();) {
        Behaviour const& child = *children[i];
        if (child.division_type() != 1) {
            ++i;
            continue;
        }
        if (!full_->was_divided(child) && !full_->divide_behaviour(child, task, canceller)) {
            // Returning before anything is recorded leaves the behaviour undivided here, so a
            // later call can try again and reuse the divisions the full context has finished.
            if (canceller != nullptr && canceller->cancelled())
                return false;
            ++i;
            continue;
        }
        std::vector<Behaviour const*> const below = full_->behaviour_children(child);
        // A wrapper with nothing below stays visible, as removing it would drop that component
        // from the tree.
        if (below.empty()) {
            ++i;
            continue;
        }
        // With children [A, W, B] and W wrapping [C, D], the list becomes [A, C, D, B] while i
        // stays 1, so C is examined next and is itself spliced out if it wraps.
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(i), below.begin(), below.end());
    }
    // The parent is the nearest visible behaviour, not the hidden wrapper that is the parent in
    // the full context.
    for (Behaviour const* child : children)
        parents_[child] = &behaviour;
    children_[&behaviour] = std::move(children);
    return true;
}

// Gives an empty list both for an undivided behaviour and for one divided without children;
// was_divided tells them apart.
std::vector<Behaviour const*> ElidingBehaviourDebugContext::behaviour_children(Behaviour const& behaviour) const
{
    auto found = children_.find(&behaviour);
    return found == children_.end() ? std::vector<Behaviour const*>{} : found->second;
}

Behaviour const* ElidingBehaviourDebugContext::behaviour_parent(Behaviour const& behaviour) const
{
    auto found = parents_.find(&behaviour);
    return found == parents_.end() ? nullptr : found->second;
}

bool ElidingBehaviourDebugContext::was_divided(Behaviour const& behaviour) const
{
    return children_.contains(&behaviour);
}

} // namespace Corvane
