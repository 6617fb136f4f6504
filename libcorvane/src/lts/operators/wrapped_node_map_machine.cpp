/*
 * Translates nodes, paths and behaviours of a derived machine back to the machine it was made
 * from. With one-one paths, a divide_behaviour overload maps the node path through the node map
 * and keeps the rest of the behaviour unchanged. Without them, the overloads for specific
 * behaviours fall back to the general one, which searches the original machine and does not
 * consult the map. On loading from an archive, check_loaded tests the map against both machines
 * before any division can use it.
 */
#include "lts/operators/wrapped_node_map_machine.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/throw_exception.hpp>

#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/wrapped_anti_refinement_machine.h"
#include "lts/tabular_enumerated_machine.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane {

namespace {

std::unique_ptr<Behaviours> single_behaviour(std::unique_ptr<Behaviour> behaviour)
{
    auto behaviours = std::make_unique<Behaviours>();
    behaviours->push_back(std::move(behaviour));
    return behaviours;
}

// Reports inconsistent loaded data as the same exception type a broken input stream gives, so code
// that loads archives needs one handler for both.
[[noreturn]] void throw_damaged()
{
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

} // namespace

// The node map must not be null: the constructor does not check it, and the division methods
// dereference it directly. Only the loading path tests for null, in check_loaded.
WrappedNodeMapMachine::WrappedNodeMapMachine(boost::intrusive_ptr<Machine> const& new_machine,
                                             boost::intrusive_ptr<Machine> const& original, Node const& original_start,
                                             unsigned int old_states, unsigned int old_transitions,
                                             std::unique_ptr<InterMachineNodeRelation>& node_map,
                                             bool paths_are_one_one, AlterationType alteration)
    : WrappedMachine(new_machine, original, original_start, old_states, old_transitions, alteration),
      node_map_(std::move(node_map)), paths_are_one_one_(paths_are_one_one)
{}

WrappedNodeMapMachine::WrappedNodeMapMachine() = default;

WrappedNodeMapMachine::~WrappedNodeMapMachine()
{
    node_map_.reset();
}

// The original machine supplies the blank node, since the node must be of the kind that machine
// uses; the map then fills it in. The caller owns the result.
std::unique_ptr<Node> WrappedNodeMapMachine::representative(Node const& node) const
{
    std::unique_ptr<Node> original = original_machine()->node_for_unpacking();
    node_map_->representative_of(node, *original);
    return original;
}

// Position i of the result stands for position i of the path, so the length is kept and indices
// into the old path remain valid for the new one.
std::vector<std::unique_ptr<Node>> WrappedNodeMapMachine::unproject_node_path(
    std::vector<std::unique_ptr<Node>> const& path) const
{
    std::vector<std::unique_ptr<Node>> originals;
    originals.reserve(path.size());
    for (auto const& node : path)
        originals.push_back(node == nullptr ? nullptr : representative(*node));
    return originals;
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>> WrappedNodeMapMachine::divide_node(Node const& node) const
{
    if (!paths_are_one_one_)
        return nullptr;
    auto nodes = std::make_unique<std::vector<std::unique_ptr<Node>>>();
    nodes->push_back(representative(node));
    return nodes;
}

unsigned int WrappedNodeMapMachine::division_type(Behaviour const&) const
{
    return 1;
}

// Depends on the same flag that makes the divide_behaviour overloads choose between mapping the
// path and searching, so the two must change together.
unsigned int WrappedNodeMapMachine::division_alignment(Behaviour const&) const
{
    return paths_are_one_one_ ? 0 : 2;
}

// The general case, also reached from the specific overloads when paths are not one-one. It
// searches from the original start node, and the task and canceller are handed on to that search.
std::unique_ptr<Behaviours> WrappedNodeMapMachine::divide_behaviour(Behaviour const& behaviour, Task* task,
                                                                    Canceller* canceller) const
{
    return WrappedAntiRefinementMachine::divide_via_anti_refinement(original_machine(), original_start_node(),
                                                                    behaviour, task, canceller);
}

std::unique_ptr<Behaviours> WrappedNodeMapMachine::divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                                    Canceller* canceller) const
{
    // The cast selects the overload for the base class. Without it, overload resolution would pick
    // this same method again and the call would recurse without end.
    if (!paths_are_one_one_)
        return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
    // The trace and the event carry over unchanged; only the machine and the node path are
    // replaced.
    return single_behaviour(std::make_unique<TraceBehaviour>(
        original_machine(), unproject_node_path(behaviour.node_path()), behaviour.trace(), behaviour.event()));
}

std::unique_ptr<Behaviours> WrappedNodeMapMachine::divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                                    Canceller* canceller) const
{
    if (!paths_are_one_one_)
        return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
    return single_behaviour(std::make_unique<MinAcceptanceBehaviour>(
        original_machine(), unproject_node_path(behaviour.node_path()), behaviour.trace(), behaviour.min_acceptance()));
}

std::unique_ptr<Behaviours> WrappedNodeMapMachine::divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                                    Canceller* canceller) const
{
    if (!paths_are_one_one_)
        return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
    // The loop start index can be reused because the mapped path has the same length. With five
    // nodes and a loop starting at index 2, the mapped loop also starts at index 2.
    return single_behaviour(std::make_unique<LoopBehaviour>(original_machine(),
                                                            unproject_node_path(behaviour.node_path()),
                                                            behaviour.trace(), behaviour.loop_start_index()));
}

std::unique_ptr<Behaviours> WrappedNodeMapMachine::divide_behaviour(DivergenceBehaviour const& behaviour, Task* task,
                                                                    Canceller* canceller) const
{
    if (!paths_are_one_one_)
        return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
    return single_behaviour(std::make_unique<DivergenceBehaviour>(
        original_machine(), unproject_node_path(behaviour.node_path()), behaviour.trace()));
}

// Each part divides on its own; the parts' first children make the new behaviour.
std::unique_ptr<Behaviours> WrappedNodeMapMachine::divide_behaviour(SegmentedBehaviour const& behaviour, Task* task,
                                                                    Canceller* canceller) const
{
    // Without one-one paths the behaviour is divided as a whole by the general search, not part by
    // part.
    if (!paths_are_one_one_)
        return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
    return divide_segmented_parts(behaviour, task, canceller);
}

// Runs at the end of serialize when loading, once the base part, the map and the flag have been
// read, because it needs both machines as well as the map.
void WrappedNodeMapMachine::check_loaded() const
{
    if (node_map_ == nullptr)
        throw_damaged();
    auto const* relation = dynamic_cast<InterMachineEnumeratedNodeRelation const*>(node_map_.get());
    TabularEnumeratedMachine const* derived = new_machine()->view_as_tabular_enumerated_machine();
    // State numbers can be checked only for an enumerated relation over a tabular derived machine.
    // Other combinations are accepted after the null test alone.
    if (relation == nullptr || derived == nullptr)
        return;
    TabularEnumeratedMachine const* original = original_machine()->view_as_tabular_enumerated_machine();
    // Tested before the loop so that the loop asks only for states the relation covers. A relation
    // with more entries than the machine has states passes, and its extra entries are not
    // examined.
    if (relation->derived_count() < derived->state_count())
        throw_damaged();
    for (unsigned int state = 0; state < derived->state_count(); ++state) {
        auto const& list = relation->enumerated_all_related_to(state);
        // A state with an empty list would have no representative, and mapping a path through it
        // would fail later.
        if (list.empty())
            throw_damaged();
        // Targets are range-checked only when the original is tabular too. With 10 original
        // states, target 9 passes and target 10 throws.
        if (original != nullptr)
            for (std::uint32_t target : list)
                if (target >= original->state_count())
                    throw_damaged();
    }
}

} // namespace Corvane
