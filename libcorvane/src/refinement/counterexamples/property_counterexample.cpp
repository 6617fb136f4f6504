/*
 * Rebuilds a full deadlock or divergence counterexample from the error node that a check kept.
 * Each reconstruct asks the explorer for a node path, gives up with null if there is none, derives
 * the trace from the path and wraps both in a behaviour, from which the base constructor clones
 * the final node. The divergence version lengthens the path first, so its trace has to be taken
 * afterwards.
 */
#include "refinement/counterexamples/property_counterexample.h"

#include "refinement/explorer.h"
#include "runtime/fatal_error.h"

namespace Corvane {

namespace {

std::unique_ptr<Node> last_node_of(Behaviour const& behaviour)
{
    CORVANE_ASSERT(!behaviour.node_path().empty() && behaviour.node_path().back() != nullptr);
    return behaviour.node_path().back()->clone();
}

} // namespace

// error_node_ is declared before behaviour_, so it is cloned from the argument before the move
// empties it; swapping the two members would dereference null.
PropertyCounterexample::PropertyCounterexample(std::unique_ptr<Behaviour>&& behaviour)
    : error_node_(last_node_of(*behaviour)), behaviour_(std::move(behaviour))
{}

PropertyCounterexample::~PropertyCounterexample() = default;

std::unique_ptr<Counterexample> DeadlockCounterexample::Reconstructor::reconstruct(
    NodePathReconstructor const& reconstructor, MachinePtr const& machine, Canceller* canceller,
    unsigned int termination_event) const
{
    CORVANE_ASSERT(error_node() != nullptr);
    auto path = reconstructor.path_to_node(*error_node(), nullptr, canceller);
    if (path == nullptr)
        return nullptr;
    return std::make_unique<DeadlockCounterexample>(std::make_unique<MinAcceptanceBehaviour>(
        machine, *path, trace_for_node_list(machine, *path, termination_event), BitSet()));
}

std::unique_ptr<Counterexample> DivergenceCounterexample::Reconstructor::reconstruct(
    NodePathReconstructor const& reconstructor, MachinePtr const& machine, Canceller* canceller,
    unsigned int termination_event) const
{
    CORVANE_ASSERT(error_node() != nullptr);
    // path_to_node takes a mutable vector, so this const method hands over clones and leaves the
    // stored path as it was.
    std::vector<std::unique_ptr<Node>> divergence = Corvane::clone(divergence_path_);
    auto path = reconstructor.path_to_node(*error_node(), &divergence, canceller);
    if (path == nullptr)
        return nullptr;
    bool const explicit_divergence =
        divergence_path_.empty() || machine->is_explicitly_divergent(*divergence_path_.back());
    // With 3 nodes in path and a divergence path n, a, b, a, the nodes a, b, a land at indices 3
    // to 5 and loop_start is 3.
    unsigned int const loop_start = extend_path(*path, divergence_path_, [](Node const& node) { return node.clone(); });
    std::vector<unsigned int> trace = trace_for_node_list(machine, *path, termination_event);
    std::unique_ptr<Behaviour> behaviour;
    if (explicit_divergence)
        behaviour = std::make_unique<DivergenceBehaviour>(machine, *path, trace);
    else
        behaviour = std::make_unique<LoopBehaviour>(machine, *path, trace, loop_start);
    return std::make_unique<DivergenceCounterexample>(std::move(behaviour));
}

} // namespace Corvane
