#pragma once

// The debug context that keeps every level of the machine hierarchy: each
// division's children join the tree, and the behaviours already in it are
// edited (steps inserted and removed, loops unwound) so that the whole tree
// stays index-aligned with the new child.

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "refinement/counterexamples/behaviour_alignment.h"
#include "refinement/counterexamples/behaviour_debug_context.h"

namespace Corvane {

class PropertyCounterexample;
class SpecificationViolationCounterexample;

// Owns every behaviour of its tree (clones of the roots, then the children in
// the order they were made); one thread at a time.
class FullBehaviourDebugContext : public BehaviourDebugContext {
public:
    explicit FullBehaviourDebugContext(Behaviour const& behaviour);
    // When divide_specification is false the SPEC root counts as divided with
    // no children.
    FullBehaviourDebugContext(Behaviour const& specification, Behaviour const& implementation,
                              bool divide_specification);
    explicit FullBehaviourDebugContext(SpecificationViolationCounterexample const& counterexample);
    explicit FullBehaviourDebugContext(PropertyCounterexample const& counterexample);
    ~FullBehaviourDebugContext() override;

    std::vector<Behaviour const*> root_behaviours() const override;
    bool divide_behaviour(Behaviour const& behaviour, Task* task, Canceller* canceller) override;
    std::vector<Behaviour const*> behaviour_children(Behaviour const& behaviour) const override;
    Behaviour const* behaviour_parent(Behaviour const& behaviour) const override;
    bool was_divided(Behaviour const& behaviour) const override;

private:
    using Edit = std::function<void(Behaviour&)>;

    Behaviour* owned(Behaviour const& behaviour) const;
    bool new_divide(Behaviour& behaviour, Task* task, Canceller* canceller);

    void align_divided_behaviour(Behaviour& behaviour);
    void unwind_loops(Behaviour& parent, Behaviour& child);
    void perform_simple_alignment(Behaviour& parent, Behaviour& child);
    // on_path on start and each of its ancestors, on_others on every other
    // behaviour of the tree outside excluded's subtree.
    void invoke_on_all_behaviours(Behaviour& start, Behaviour const& excluded, Edit const& on_path,
                                  Edit const& on_others);
    void all_behaviours_insert_event(std::vector<AlignmentPosition> const& positions, unsigned int event,
                                     Behaviour& start, Behaviour const& excluded);
    void all_behaviours_remove_event(std::vector<unsigned int> const& positions, Behaviour& start,
                                     Behaviour const& excluded);
    void all_behaviours_unwind_path_for_loop(Behaviour& start, Behaviour const& excluded, unsigned int index,
                                             unsigned int shift, unsigned int repetitions);

    std::vector<Behaviour*> roots_;
    std::vector<std::unique_ptr<Behaviour>> owned_;
    std::unordered_map<Behaviour const*, std::vector<Behaviour*>> children_;
    std::unordered_map<Behaviour const*, Behaviour*> parents_;
};

} // namespace Corvane
