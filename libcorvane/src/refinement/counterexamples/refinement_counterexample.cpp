/*
 * Turns a path of (SPEC, implementation) node pairs into separate node lists and traces for the
 * two sides, and holds the two finished behaviours. split drives the work: it finds the
 * implementation's events from the pairs, masks the taus to get the SPEC trace, then uses that
 * trace to decide where the SPEC node is absent. The lists stay aligned by index: event i leads
 * from node i to node i + 1.
 */
#include "refinement/counterexamples/refinement_counterexample.h"

#include <algorithm>

#include "runtime/fatal_error.h"

#include "lts/events.h"
#include "lts/machine_accessor.h"
#include "refinement/explorer.h"

namespace Corvane {

Node const& last_present_node(std::vector<std::unique_ptr<Node>> const& path)
{
    // Searches from the back, since a SPEC path ends in nulls when the implementation's last steps
    // were taus: s0, s1, null, null gives s1.
    auto found = std::find_if(path.rbegin(), path.rend(), [](auto const& node) { return node != nullptr; });
    CORVANE_ASSERT(found != path.rend());
    return **found;
}

SpecificationViolationCounterexample::SpecificationViolationCounterexample(std::unique_ptr<Behaviour>&& specification,
                                                                           std::unique_ptr<Behaviour>&& implementation)
    : specification_(std::move(specification)), implementation_(std::move(implementation))
{}

SpecificationViolationCounterexample::~SpecificationViolationCounterexample()
{
    implementation_.reset();
    specification_.reset();
}

// The base takes the behaviours first, so the pair is read through its accessors; both parameters
// are already empty by then.
RefinementCounterexample::RefinementCounterexample(std::unique_ptr<Behaviour>&& specification,
                                                   std::unique_ptr<Behaviour>&& implementation)
    : SpecificationViolationCounterexample(std::move(specification), std::move(implementation)),
      error_node_pair_(std::make_unique<NodePair>(last_present_node(specification_behaviour().node_path()),
                                                  last_present_node(implementation_behaviour().node_path())))
{}

RefinementCounterexample::~RefinementCounterexample() = default;

std::vector<unsigned int> RefinementCounterexample::Reconstructor::implementation_trace_for_node_list(
    MachinePtr const& specification, MachinePtr const& implementation,
    std::vector<std::unique_ptr<NodePair>> const& pairs)
{
    std::vector<unsigned int> trace;
    std::unique_ptr<MachineAccessor> spec = specification->new_accessor(Machine::transitions_property);
    std::unique_ptr<MachineAccessor> impl = implementation->new_accessor(Machine::transitions_property);
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        NodePair const* from = pairs[i - 1].get();
        NodePair const& to = *pairs[i];
        // Only the first entry can be null here, as each later one is dereferenced as `to` before
        // it becomes `from`.
        if (from == nullptr)
            continue;
        spec->setup_for_node(*from->first);
        impl->setup_for_node(*from->second);
        impl->setup_for_event(0);
        for (; impl->has_current_after(); impl->advance_after()) {
            if (!(impl->current_after() == *to.second))
                continue;
            unsigned int const event = impl->current_after_event();
            // Such a tau is the implementation's own move, so an unchanged SPEC node is enough and
            // the SPEC machine is not asked.
            if (event == TAU && *to.first == *from->first) {
                trace.push_back(event);
                break;
            }
            spec->setup_for_event(event);
            // The break keeps one event per step: where several events join the same two pairs,
            // the first in the accessor's order wins. A step with no match adds nothing, which the
            // size check in split detects.
            if (spec->has_current_after() && spec->current_after() == *to.first) {
                trace.push_back(event);
                break;
            }
        }
    }
    return trace;
}

std::vector<unsigned int> RefinementCounterexample::Reconstructor::implementation_trace_to_specification_trace(
    std::vector<unsigned int> const& trace)
{
    std::vector<unsigned int> view(trace);
    // The length is kept, so an index means the same step in both traces: TAU, 5, TAU becomes
    // INVALID_EVENT, 5, INVALID_EVENT.
    std::replace(view.begin(), view.end(), TAU, INVALID_EVENT);
    return view;
}

std::pair<std::vector<std::unique_ptr<Node>>, std::vector<std::unique_ptr<Node>>> RefinementCounterexample::
    Reconstructor::split_node_path(std::vector<std::unique_ptr<NodePair>> const& pairs,
                                   std::vector<unsigned int> const& specification_trace)
{
    std::pair<std::vector<std::unique_ptr<Node>>, std::vector<std::unique_ptr<Node>>> nodes;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Event i - 1 leads to node i, and the first node has no event before it. Pairs (s0, i0),
        // (s0, i1), (s1, i2) with the SPEC trace INVALID_EVENT, 5 give SPEC nodes s0, null, s1 and
        // implementation nodes i0, i1, i2.
        bool const specification_moved = i == 0 || specification_trace[i - 1] != INVALID_EVENT;
        nodes.first.push_back(specification_moved ? pairs[i]->first->clone() : nullptr);
        nodes.second.push_back(pairs[i]->second->clone());
    }
    return nodes;
}

RefinementCounterexample::Reconstructor::Split RefinementCounterexample::Reconstructor::split(
    MachinePtr const& specification, MachinePtr const& implementation,
    std::vector<std::unique_ptr<NodePair>> const& pairs)
{
    Split result;
    result.implementation_trace = implementation_trace_for_node_list(specification, implementation, pairs);
    result.specification_trace = implementation_trace_to_specification_trace(result.implementation_trace);
    // Must hold before split_node_path runs, as that reads specification_trace[i - 1] for each
    // pair after the first and would pass the end if a step had found no event.
    CORVANE_ASSERT(result.implementation_trace.size() + 1 == pairs.size());
    auto [specification_nodes, implementation_nodes] = split_node_path(pairs, result.specification_trace);
    result.specification_nodes = std::move(specification_nodes);
    result.implementation_nodes = std::move(implementation_nodes);
    return result;
}

std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> RefinementCounterexample::Reconstructor::path(
    NodePairPathReconstructor const& reconstructor, std::vector<std::unique_ptr<Node>>* divergence_path,
    Canceller* canceller) const
{
    // Fails for a default-made reconstructor that has not been loaded from an archive.
    CORVANE_ASSERT(error_node_pair_ != nullptr);
    return reconstructor.path_to_node_pair(*error_node_pair_, divergence_path, canceller);
}

} // namespace Corvane
