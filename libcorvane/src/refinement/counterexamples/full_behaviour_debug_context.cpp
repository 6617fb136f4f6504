/*
 * Grows a tree of behaviours one division at a time and keeps their traces aligned index by index.
 * A division goes from divide_behaviour to new_divide, which stores the children and then compares
 * the first of them with its parent. The edits this calls for are applied across the tree by
 * invoke_on_all_behaviours, which relies on the parent and child maps being up to date. Behaviours
 * are edited in place, so pointers handed out stay valid while their traces may change.
 */
#include "refinement/counterexamples/full_behaviour_debug_context.h"

#include <algorithm>
#include <unordered_set>

#include "lts/events.h"
#include "lts/machine.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"

namespace Corvane {

FullBehaviourDebugContext::FullBehaviourDebugContext(Behaviour const& behaviour)
{
    // Cloned because later alignments edit the behaviour, which must not alter the caller's. The
    // null parent below marks it as part of the tree and ends upward walks.
    owned_.push_back(behaviour.clone());
    roots_.push_back(owned_.back().get());
    parents_[roots_.back()] = nullptr;
}

FullBehaviourDebugContext::FullBehaviourDebugContext(Behaviour const& specification, Behaviour const& implementation,
                                                     bool divide_specification)
{
    // The SPEC goes in first, which is why roots_.front() means the SPEC below.
    for (Behaviour const* root : {&specification, &implementation}) {
        owned_.push_back(root->clone());
        roots_.push_back(owned_.back().get());
        parents_[roots_.back()] = nullptr;
    }
    // Indexing creates an empty entry, and was_divided tests only that an entry exists.
    if (!divide_specification)
        children_[roots_.front()];
}

FullBehaviourDebugContext::FullBehaviourDebugContext(SpecificationViolationCounterexample const& counterexample)
    : FullBehaviourDebugContext(counterexample.specification_behaviour(), counterexample.implementation_behaviour(),
                                counterexample.should_divide_specification_behaviour())
{}

FullBehaviourDebugContext::FullBehaviourDebugContext(PropertyCounterexample const& counterexample)
    : FullBehaviourDebugContext(counterexample.behaviour())
{}

FullBehaviourDebugContext::~FullBehaviourDebugContext() = default;

std::vector<Behaviour const*> FullBehaviourDebugContext::root_behaviours() const
{
    return {roots_.begin(), roots_.end()};
}

// Every behaviour of the tree has an entry in the parents map.
Behaviour* FullBehaviourDebugContext::owned(Behaviour const& behaviour) const
{
    if (!parents_.contains(&behaviour))
        panic("A debug context was asked to divide a behaviour it does not own");
    // Casting const away is valid because the tree holds its behaviours as non-const objects.
    return const_cast<Behaviour*>(&behaviour);
}

bool FullBehaviourDebugContext::divide_behaviour(Behaviour const& behaviour, Task* task, Canceller* canceller)
{
    // Dividing again would add the children twice and repeat the edits on the tree.
    if (was_divided(behaviour))
        return true;
    return new_divide(*owned(behaviour), task, canceller);
}

bool FullBehaviourDebugContext::new_divide(Behaviour& behaviour, Task* task, Canceller* canceller)
{
    std::unique_ptr<Behaviours> children = behaviour.divide(task, canceller);
    if (children == nullptr || children->empty()) {
        // Cancellation leaves no entry, so the division can be retried. Otherwise an empty entry
        // is recorded and the behaviour counts as divided.
        if (canceller != nullptr && canceller->cancelled())
            return false;
        children_[&behaviour];
        return true;
    }
    std::vector<Behaviour*>& recorded = children_[&behaviour];
    for (std::unique_ptr<Behaviour>& child : *children) {
        // Growing owned_ moves only the unique_ptrs, so the raw pointers in the maps stay valid.
        owned_.push_back(std::move(child));
        recorded.push_back(owned_.back().get());
        parents_[owned_.back().get()] = &behaviour;
    }
    // Comes last, since the alignment looks up the first child and the parent links recorded
    // above.
    align_divided_behaviour(behaviour);
    return true;
}

std::vector<Behaviour const*> FullBehaviourDebugContext::behaviour_children(Behaviour const& behaviour) const
{
    auto found = children_.find(&behaviour);
    if (found == children_.end())
        return {};
    return {found->second.begin(), found->second.end()};
}

Behaviour const* FullBehaviourDebugContext::behaviour_parent(Behaviour const& behaviour) const
{
    auto found = parents_.find(&behaviour);
    return found == parents_.end() ? nullptr : found->second;
}

bool FullBehaviourDebugContext::was_divided(Behaviour const& behaviour) const
{
    return children_.contains(&behaviour);
}

namespace {

// The type tag is checked before the static cast; any behaviour that is not a loop gives null.
LoopBehaviour const* as_loop(Behaviour const& behaviour)
{
    return behaviour.type() == Behaviour::Type::loop ? static_cast<LoopBehaviour const*>(&behaviour) : nullptr;
}

unsigned int loop_start_or(Behaviour const& behaviour, unsigned int otherwise)
{
    LoopBehaviour const* loop = as_loop(behaviour);
    return loop == nullptr ? otherwise : loop->loop_start_index();
}

// Used to count a parent's events, because a parent may hold INVALID_EVENT steps from earlier
// alignments. For the trace [a, TAU, INVALID_EVENT] this counts 1, while not_tau counts 2.
bool visible_event(unsigned int event)
{
    return event != TAU && event != INVALID_EVENT;
}

template <class Predicate>
unsigned int count(std::vector<unsigned int> const& trace, Predicate predicate)
{
    return static_cast<unsigned int>(std::count_if(trace.begin(), trace.end(), predicate));
}

bool not_tau(unsigned int event)
{
    return event != TAU;
}

} // namespace

// Needs at least one child, which new_divide ensures by returning early for an empty division. The
// parent's machine chooses the work: 0 none, 1 only inserted taus, 2 loop unwinding followed by
// the full simple alignment.
void FullBehaviourDebugContext::align_divided_behaviour(Behaviour& behaviour)
{
    Behaviour& child = *children_.at(&behaviour).front();
    switch (behaviour.machine()->division_alignment(behaviour)) {
    case 0: return;
    case 1:
        all_behaviours_insert_event(compute_simple_tau_alignment(behaviour.trace(), loop_start_or(behaviour, 0),
                                                                 child.trace(), loop_start_or(child, 0)),
                                    TAU, behaviour, child);
        return;
    case 2:
        // Unwinding changes the traces and loop starts from which the simple alignment computes
        // its positions, so it has to come first.
        if (as_loop(behaviour) != nullptr && as_loop(child) != nullptr)
            unwind_loops(behaviour, child);
        perform_simple_alignment(behaviour, child);
        return;
    default: CORVANE_UNREACHABLE();
    }
}

// The parent's loop is unwound until its repeated part holds as many events
// as the child's and starts where the child's does.
void FullBehaviourDebugContext::unwind_loops(Behaviour& parent, Behaviour& child)
{
    LoopBehaviour const& parent_loop = *as_loop(parent);
    LoopBehaviour const& child_loop = *as_loop(child);
    unsigned int const h = count(parent_loop.repeated_trace(), visible_event);
    // Also keeps the division by h at the end from dividing by zero.
    if (h == 0)
        return;
    unsigned int const l = count(child_loop.repeated_trace(), not_tau);
    // The loops already match when both the repeated parts and the whole traces hold equally many
    // events.
    if (l == h && count(parent.trace(), visible_event) == count(child.trace(), not_tau))
        return;
    unsigned int const child_before = count(child_loop.non_repeated_trace(), not_tau);
    unsigned int const parent_before = count(parent_loop.non_repeated_trace(), visible_event);
    // The number of further events the parent needs before its loop. With 3 in the child and 1 in
    // the parent it is 2; with 1 and 3 it is 0, where a plain unsigned subtraction would wrap
    // round.
    unsigned int const n = child_before > parent_before ? child_before - parent_before : 0;
    unsigned int const start = parent_loop.loop_start_index();
    unsigned int const shift = compute_loop_shift(parent.trace(), start, n);
    // If the child repeats 6 events and the parent 2, the parent's loop is unwound with 3
    // repetitions. The whole tree gets the same index, shift and count, so that its loops stay in
    // step.
    all_behaviours_unwind_path_for_loop(parent, child, start, shift, l / h);
}

void FullBehaviourDebugContext::perform_simple_alignment(Behaviour& parent, Behaviour& child)
{
    // Each step computes its positions from the traces as the step before left them, so the order
    // can't be changed.
    all_behaviours_remove_event(compute_taus_to_remove(parent.trace(), child.trace()), parent, child);
    all_behaviours_insert_event(
        compute_simple_tau_alignment(parent.trace(), loop_start_or(parent, 0), child.trace(), loop_start_or(child, 0)),
        TAU, parent, child);
    // Only the child is edited here, because the edits across the tree leave it out. A parent
    // without a loop passes no_loop_start, not the 0 used for the taus.
    for (auto [position, in_loop] :
         compute_simple_invalid_event_alignment(parent.trace(), child.trace(), loop_start_or(parent, no_loop_start)))
        child.insert_event_at(position, INVALID_EVENT, in_loop);
}

void FullBehaviourDebugContext::invoke_on_all_behaviours(Behaviour& start, Behaviour const& excluded,
                                                         Edit const& on_path, Edit const& on_others)
{
    std::unordered_set<Behaviour const*> path;
    // Climbs from start until the null parent of a root.
    for (Behaviour* x = &start; x != nullptr; x = parents_.at(x)) {
        on_path(*x);
        path.insert(x);
    }
    // Collects the excluded behaviour and its descendants. A child that was just made has none
    // yet, so only the child itself is skipped.
    std::unordered_set<Behaviour const*> skipped{&excluded};
    std::vector<Behaviour const*> stack{&excluded};
    while (!stack.empty()) {
        Behaviour const* next = stack.back();
        stack.pop_back();
        if (auto found = children_.find(next); found != children_.end())
            for (Behaviour* child : found->second) {
                skipped.insert(child);
                stack.push_back(child);
            }
    }
    // Since owned_ holds both roots and their descendants, the other side of a counterexample is
    // edited too. If P was divided into C and the other root is S, P gets on_path, S gets
    // on_others and C gets neither.
    for (std::unique_ptr<Behaviour> const& behaviour : owned_)
        if (!path.contains(behaviour.get()) && !skipped.contains(behaviour.get()))
            on_others(*behaviour);
}

void FullBehaviourDebugContext::all_behaviours_insert_event(std::vector<AlignmentPosition> const& positions,
                                                            unsigned int event, Behaviour& start,
                                                            Behaviour const& excluded)
{
    if (positions.empty())
        return;
    // The start and its ancestors receive the event itself, while the others receive INVALID_EVENT
    // as padding, so all of them grow by the same number of steps. Positions are applied in list
    // order, so each one must allow for the insertions before it.
    auto insert = [&positions](unsigned int inserted) {
        return [&positions, inserted](Behaviour& behaviour) {
            for (auto [position, in_loop] : positions)
                behaviour.insert_event_at(position, inserted, in_loop);
        };
    };
    invoke_on_all_behaviours(start, excluded, insert(event), insert(INVALID_EVENT));
}

void FullBehaviourDebugContext::all_behaviours_remove_event(std::vector<unsigned int> const& positions,
                                                            Behaviour& start, Behaviour const& excluded)
{
    if (positions.empty())
        return;
    // The same edit serves both groups, as the step disappears from every trace touched. Each
    // removal moves the later steps down, so the order of the positions matters.
    Edit const remove = [&positions](Behaviour& behaviour) {
        for (unsigned int position : positions)
            behaviour.remove_event_at(position);
    };
    invoke_on_all_behaviours(start, excluded, remove, remove);
}

void FullBehaviourDebugContext::all_behaviours_unwind_path_for_loop(Behaviour& start, Behaviour const& excluded,
                                                                    unsigned int index, unsigned int shift,
                                                                    unsigned int repetitions)
{
    // Every behaviour touched is unwound alike, which keeps the start and length of the loop
    // common to them.
    Edit const unwind = [=](Behaviour& behaviour) { behaviour.unwind_path_for_loop(index, shift, repetitions); };
    invoke_on_all_behaviours(start, excluded, unwind, unwind);
}

} // namespace Corvane
