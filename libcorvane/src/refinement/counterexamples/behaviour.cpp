/*
 * Holds paths through a machine and keeps their nodes and events in step while they are copied,
 * edited, unwound and divided. The base clones the nodes it is given, so no two behaviours share
 * one. Its edits treat an event and the node after it as a pair; the loop kind also moves its
 * start index, and the segmented kind repeats an insertion or removal on the part concerned, since
 * it holds both the parts and their combined path. Division is left to the machine, which receives
 * each behaviour under its concrete type.
 */
#include "refinement/counterexamples/behaviour.h"

#include <algorithm>

#include "lts/events.h"
#include "runtime/fatal_error.h"

namespace Corvane {

// The call to clone is qualified because the member function of that name would otherwise hide the
// one that copies a node path.
Behaviour::Behaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                     std::vector<unsigned int> const& trace)
    : machine_(machine), node_path_(Corvane::clone(node_path)), trace_(trace)
{}

Behaviour::~Behaviour() = default;

unsigned int Behaviour::division_type() const
{
    return machine_->division_type(*this);
}

std::unique_ptr<Behaviours> Behaviour::divide(Task* task, Canceller* canceller) const
{
    return machine_->divide_behaviour(*this, task, canceller);
}

// With events a, b and nodes n0, n1, n2, inserting x at 1 gives a, x, b and n0, n1, null, n2: n1
// is still the state before x, and b still leads to n2. An index equal to the trace length
// appends.
void Behaviour::insert_event_at(unsigned int index, unsigned int event, bool)
{
    trace_.insert(trace_.begin() + index, event);
    node_path_.insert(node_path_.begin() + index + 1, nullptr);
}

void Behaviour::remove_event_at(unsigned int index)
{
    trace_.erase(trace_.begin() + index);
    node_path_.erase(node_path_.begin() + index + 1);
}

// The length is taken before anything is appended, so the cycle reads original events only. For
// events a, b, c with start 1, shift 1 and 2 repetitions the target is 1 + 1 + 2 * 2 = 6, and b,
// c, b are appended. A target no longer than the trace changes nothing.
void Behaviour::unwind_path_for_loop(unsigned int start, unsigned int shift, unsigned int repetitions)
{
    std::size_t const length = trace_.size();
    CORVANE_ASSERT(start < length);
    std::size_t const target = start + shift + (length - start) * std::size_t{repetitions};
    for (std::size_t next = start; trace_.size() < target; next = next + 1 == length ? start : next + 1) {
        trace_.push_back(trace_[next]);
        node_path_.push_back(nullptr);
    }
}

// Each kind asks the machine through the overload for its own type.
#define CORVANE_DIVIDE_AS_OWN_TYPE(Class)                                             \
    std::unique_ptr<Behaviours> Class::divide(Task* task, Canceller* canceller) const \
    {                                                                                 \
        if (node_path().empty())                                                      \
            return nullptr;                                                           \
        return machine()->divide_behaviour(*this, task, canceller);                   \
    }

// The static type of *this picks the overload, so an inherited body would pass every kind as a
// plain Behaviour; hence one body per class. An empty node path answers null before the machine is
// asked.
CORVANE_DIVIDE_AS_OWN_TYPE(TraceBehaviour)
CORVANE_DIVIDE_AS_OWN_TYPE(MinAcceptanceBehaviour)
CORVANE_DIVIDE_AS_OWN_TYPE(DivergenceBehaviour)
CORVANE_DIVIDE_AS_OWN_TYPE(LoopBehaviour)
CORVANE_DIVIDE_AS_OWN_TYPE(SegmentedBehaviour)

#undef CORVANE_DIVIDE_AS_OWN_TYPE

TraceBehaviour::TraceBehaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                               std::vector<unsigned int> const& trace, unsigned int event)
    : Behaviour(machine, node_path, trace), event_(event)
{}

std::unique_ptr<Behaviour> TraceBehaviour::clone() const
{
    return std::make_unique<TraceBehaviour>(machine(), node_path(), trace(), event_);
}

MinAcceptanceBehaviour::MinAcceptanceBehaviour(MachinePtr const& machine,
                                               std::vector<std::unique_ptr<Node>> const& node_path,
                                               std::vector<unsigned int> const& trace, BitSet const& min_acceptance)
    : Behaviour(machine, node_path, trace), min_acceptance_(min_acceptance)
{}

std::unique_ptr<Behaviour> MinAcceptanceBehaviour::clone() const
{
    return std::make_unique<MinAcceptanceBehaviour>(machine(), node_path(), trace(), min_acceptance_);
}

DivergenceBehaviour::DivergenceBehaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                                         std::vector<unsigned int> const& trace)
    : Behaviour(machine, node_path, trace)
{}

std::unique_ptr<Behaviour> DivergenceBehaviour::clone() const
{
    return std::make_unique<DivergenceBehaviour>(machine(), node_path(), trace());
}

// The loop start is clamped to the trace length, so a start past the end gives an empty range,
// which counts as a tau loop. The flag is worked out here only; the edits below leave it as it is.
LoopBehaviour::LoopBehaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                             std::vector<unsigned int> const& trace, unsigned int loop_start_index)
    : Behaviour(machine, node_path, trace), loop_start_index_(loop_start_index),
      tau_loop_(std::all_of(trace.begin() + std::min<std::size_t>(loop_start_index, trace.size()), trace.end(),
                            [](unsigned int event) { return event == TAU || event == INVALID_EVENT; }))
{}

std::unique_ptr<Behaviour> LoopBehaviour::clone() const
{
    return std::make_unique<LoopBehaviour>(machine(), node_path(), trace(), loop_start_index_);
}

// Needs a loop start no greater than the trace length, as does the non-repeated part. For events
// a, b, c and start 1 this gives b, c and the other gives a.
std::vector<unsigned int> LoopBehaviour::repeated_trace() const
{
    return {trace().begin() + loop_start_index_, trace().end()};
}

std::vector<unsigned int> LoopBehaviour::non_repeated_trace() const
{
    return {trace().begin(), trace().begin() + loop_start_index_};
}

// The index alone cannot tell the two cases apart at the loop start. With a start of 2, inserting
// at 2 outside the loop makes the event the last of the prefix and moves the start to 3; inside
// the loop it becomes the first repeated event and the start stays 2.
void LoopBehaviour::insert_event_at(unsigned int index, unsigned int event, bool in_loop)
{
    Behaviour::insert_event_at(index, event, in_loop);
    if (!in_loop)
        ++loop_start_index_;
}

// Removing the event at the loop start itself leaves the index alone, which then names the
// following event.
void LoopBehaviour::remove_event_at(unsigned int index)
{
    Behaviour::remove_event_at(index);
    if (index < loop_start_index_)
        --loop_start_index_;
}

// The appended nodes repeat the loop's nodes: those after the loop start up to
// the last one before the call (which equals the node at the loop start).
void LoopBehaviour::unwind_path_for_loop(unsigned int start, unsigned int shift, unsigned int repetitions)
{
    // The base appends null nodes, which are then filled from this old range. Events repeat from
    // start but nodes from the loop start index, so the two line up only when the caller passes
    // that index as start. With nodes n0 to n3, a loop start of 1 and three appended events, the
    // copies are n2, n3, n2.
    std::size_t const old_size = node_path().size();
    Behaviour::unwind_path_for_loop(start, shift, repetitions);
    auto& nodes = mutable_node_path();
    std::size_t const first_source = loop_start_index_ + 1;
    CORVANE_ASSERT(first_source < old_size);
    std::size_t source = first_source;
    for (std::size_t i = old_size; i < nodes.size(); ++i) {
        nodes[i] = nodes[source] == nullptr ? nullptr : nodes[source]->clone();
        source = source + 1 == old_size ? first_source : source + 1;
    }
    // What follows the new start is a whole number of repetitions, so given at least one, the last
    // node again equals the node at the start.
    loop_start_index_ += shift;
}

// The base is initialised before the members, so the combined path is copied from the parts before
// they are moved away. The last behaviour must not be null, as it is dereferenced here.
SegmentedBehaviour::SegmentedBehaviour(std::unique_ptr<Behaviour>& last,
                                       std::vector<std::unique_ptr<TraceBehaviour>>& prior_sections)
    : Behaviour(prior_sections.empty() ? last->machine() : prior_sections.front()->machine(),
                combine_node_paths(prior_sections, *last), combine_traces(prior_sections, *last)),
      prior_sections_(std::move(prior_sections)), last_(std::move(last))
{
    prior_sections.clear();
}

// The constructor empties its arguments, so the parts are cloned into locals first. The combined
// path is then rebuilt from them.
std::unique_ptr<Behaviour> SegmentedBehaviour::clone() const
{
    std::unique_ptr<Behaviour> last = last_->clone();
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    for (auto const& section : prior_sections_)
        sections.emplace_back(static_cast<TraceBehaviour*>(section->clone().release()));
    return std::make_unique<SegmentedBehaviour>(last, sections);
}

// Counting nodes also counts combined trace positions, because a section's ending event makes up
// for its one extra node. With a first section of 3 nodes, index 2 is that section's ending event
// and index 3 is position 0 of the next part. Any index beyond the sections falls to the last
// behaviour.
std::pair<Behaviour*, unsigned int> SegmentedBehaviour::mutable_behaviour_for_index(unsigned int index)
{
    std::size_t offset = 0;
    for (auto const& section : prior_sections_) {
        std::size_t const count = section->node_path().size();
        if (index < offset + count)
            return {section.get(), static_cast<unsigned int>(index - offset)};
        offset += count;
    }
    return {last_.get(), static_cast<unsigned int>(index - offset)};
}

std::pair<Behaviour const*, unsigned int> SegmentedBehaviour::behaviour_for_index(unsigned int index) const
{
    return const_cast<SegmentedBehaviour*>(this)->mutable_behaviour_for_index(index);
}

// Both copies are edited so that they stay in step. The call on the part is virtual, so a loop as
// last behaviour also moves its start.
void SegmentedBehaviour::insert_event_at(unsigned int index, unsigned int event, bool in_loop)
{
    auto [part, part_index] = mutable_behaviour_for_index(index);
    Behaviour::insert_event_at(index, event, in_loop);
    part->insert_event_at(part_index, event, in_loop);
}

void SegmentedBehaviour::remove_event_at(unsigned int index)
{
    auto [part, part_index] = mutable_behaviour_for_index(index);
    Behaviour::remove_event_at(index);
    part->remove_event_at(part_index);
}

std::unique_ptr<Behaviours> divide_segmented_parts(SegmentedBehaviour const& behaviour, Task* task,
                                                   Canceller* canceller)
{
    auto first_child = [](std::unique_ptr<Behaviours> children) -> std::unique_ptr<Behaviour> {
        if (children == nullptr || children->empty())
            return nullptr;
        return std::move(children->front());
    };
    // The last behaviour is divided first, so when it yields nothing no section is divided.
    std::unique_ptr<Behaviour> last = first_child(behaviour.last_behaviour().divide(task, canceller));
    if (last == nullptr)
        return nullptr;
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    for (auto const& section : behaviour.prior_sections()) {
        std::unique_ptr<Behaviour> divided = first_child(section->divide(task, canceller));
        // A section is a run ended by an event: only a trace behaviour can stand for it.
        if (divided == nullptr || divided->type() != Behaviour::Type::trace)
            return nullptr;
        sections.emplace_back(static_cast<TraceBehaviour*>(divided.release()));
    }
    auto behaviours = std::make_unique<Behaviours>();
    behaviours->push_back(std::make_unique<SegmentedBehaviour>(last, sections));
    return behaviours;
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

// An ending event joins a section's last node to the next part's first, so the nodes stay one more
// than the events. A section with trace a and event r before a last trace b gives a, r, b, with 2
// + 2 nodes.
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
