#include "refinement/counterexamples/behaviour.h"

#include <algorithm>

#include "lts/events.h"

namespace Corvane {

Behaviour::Behaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                     std::vector<unsigned int> const& trace)
    : machine_(machine), node_path_(Corvane::clone(node_path)), trace_(trace)
{
}

Behaviour::~Behaviour() = default;

unsigned int Behaviour::division_type() const { return machine_->division_type(*this); }

std::unique_ptr<Behaviours> Behaviour::divide(Task* task, Canceller* canceller) const
{
    return machine_->divide_behaviour(*this, task, canceller);
}

// Each kind asks the machine through the overload for its own type.
#define CORVANE_DIVIDE_AS_OWN_TYPE(Class)                                                          \
    std::unique_ptr<Behaviours> Class::divide(Task* task, Canceller* canceller) const              \
    {                                                                                              \
        if (node_path().empty())                                                                   \
            return nullptr;                                                                        \
        return machine()->divide_behaviour(*this, task, canceller);                                \
    }

CORVANE_DIVIDE_AS_OWN_TYPE(TraceBehaviour)
CORVANE_DIVIDE_AS_OWN_TYPE(MinAcceptanceBehaviour)
CORVANE_DIVIDE_AS_OWN_TYPE(DivergenceBehaviour)
CORVANE_DIVIDE_AS_OWN_TYPE(LoopBehaviour)
CORVANE_DIVIDE_AS_OWN_TYPE(SegmentedBehaviour)

#undef CORVANE_DIVIDE_AS_OWN_TYPE

TraceBehaviour::TraceBehaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                               std::vector<unsigned int> const& trace, unsigned int event)
    : Behaviour(machine, node_path, trace), event_(event)
{
}

std::unique_ptr<Behaviour> TraceBehaviour::clone() const
{
    return std::make_unique<TraceBehaviour>(machine(), node_path(), trace(), event_);
}

MinAcceptanceBehaviour::MinAcceptanceBehaviour(MachinePtr const& machine,
                                               std::vector<std::unique_ptr<Node>> const& node_path,
                                               std::vector<unsigned int> const& trace, BitSet const& min_acceptance)
    : Behaviour(machine, node_path, trace), min_acceptance_(min_acceptance)
{
}

std::unique_ptr<Behaviour> MinAcceptanceBehaviour::clone() const
{
    return std::make_unique<MinAcceptanceBehaviour>(machine(), node_path(), trace(), min_acceptance_);
}

DivergenceBehaviour::DivergenceBehaviour(MachinePtr const& machine,
                                         std::vector<std::unique_ptr<Node>> const& node_path,
                                         std::vector<unsigned int> const& trace)
    : Behaviour(machine, node_path, trace)
{
}

std::unique_ptr<Behaviour> DivergenceBehaviour::clone() const
{
    return std::make_unique<DivergenceBehaviour>(machine(), node_path(), trace());
}

LoopBehaviour::LoopBehaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                             std::vector<unsigned int> const& trace, unsigned int loop_start_index)
    : Behaviour(machine, node_path, trace), loop_start_index_(loop_start_index),
      tau_loop_(std::all_of(trace.begin() + std::min<std::size_t>(loop_start_index, trace.size()), trace.end(),
                            [](unsigned int event) { return event == TAU || event == INVALID_EVENT; }))
{
}

std::unique_ptr<Behaviour> LoopBehaviour::clone() const
{
    return std::make_unique<LoopBehaviour>(machine(), node_path(), trace(), loop_start_index_);
}

SegmentedBehaviour::SegmentedBehaviour(std::unique_ptr<Behaviour>& last,
                                       std::vector<std::unique_ptr<TraceBehaviour>>& prior_sections)
    : Behaviour(prior_sections.empty() ? last->machine() : prior_sections.front()->machine(),
                combine_node_paths(prior_sections, *last),
                combine_traces(prior_sections, *last)),
      prior_sections_(std::move(prior_sections)), last_(std::move(last))
{
    prior_sections.clear();
}

std::unique_ptr<Behaviour> SegmentedBehaviour::clone() const
{
    std::unique_ptr<Behaviour> last = last_->clone();
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    for (auto const& section : prior_sections_)
        sections.emplace_back(static_cast<TraceBehaviour*>(section->clone().release()));
    return std::make_unique<SegmentedBehaviour>(last, sections);
}

std::vector<std::unique_ptr<Node>> combine_node_paths(std::vector<std::unique_ptr<TraceBehaviour>> const& sections,
                                                      Behaviour const& last)
{
    std::vector<std::unique_ptr<Node>> nodes;
    for (auto const& section : sections)
        for (auto const& node : section->node_path())
            nodes.push_back(node == nullptr ? nullptr : node->clone());
    for (auto const& node : last.node_path())
        nodes.push_back(node == nullptr ? nullptr : node->clone());
    return nodes;
}

std::vector<unsigned int> combine_traces(std::vector<std::unique_ptr<TraceBehaviour>> const& sections,
                                         Behaviour const& last)
{
    std::vector<unsigned int> trace;
    for (auto const& section : sections) {
        trace.insert(trace.end(), section->trace().begin(), section->trace().end());
        trace.push_back(section->event());
    }
    trace.insert(trace.end(), last.trace().begin(), last.trace().end());
    return trace;
}

} // namespace Corvane
