// Which behaviours can be searched for in another machine, the search, and
// the reading of its answer.
#include "refinement/counterexamples/behaviour.h"

#include <algorithm>

#include "lts/events.h"
#include "lts/mutable_enumerated_machine.h"

namespace Corvane {

// The search is a refinement check of machine against a SPEC process built
// from the behaviour. This library has no refinement check to run yet, so the
// search finds nothing and the caller reports no division.
std::unique_ptr<Behaviour> Behaviour::project_behaviour_onto_machine(MachinePtr const&, Node const&, Task*,
                                                                     Canceller*) const
{
    return nullptr;
}

bool Behaviour::can_create_behaviour_assertion() const { return false; }

// A trace needs a final event, or a visible event in it to end on instead.
bool TraceBehaviour::can_create_behaviour_assertion() const
{
    return !node_path().empty() && (event_ != INVALID_EVENT || std::any_of(trace().begin(), trace().end(),
                                                                            [](unsigned int e) { return e > TAU; }));
}

bool MinAcceptanceBehaviour::can_create_behaviour_assertion() const { return !node_path().empty(); }

bool DivergenceBehaviour::can_create_behaviour_assertion() const { return !node_path().empty(); }

bool LoopBehaviour::can_create_behaviour_assertion() const { return !node_path().empty(); }

bool SegmentedBehaviour::can_create_behaviour_assertion() const { return false; }

namespace {

bool visible(unsigned int event) { return event > TAU; }

Node const* last_present(std::vector<std::unique_ptr<Node>> const& nodes)
{
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
        if (*node != nullptr)
            return node->get();
    return nullptr;
}

// Positions of a loop's visible events in the order the loop runs them: after
// the last entry the walk goes on at the loop start. The repeated part must
// hold a visible event.
class VisibleCursor {
public:
    explicit VisibleCursor(LoopBehaviour const& loop) : trace_(loop.trace()), loop_start_(loop.loop_start_index())
    {
        position_ = trace_.size();
        advance();
    }

    unsigned int event() const { return trace_[position_]; }
    std::size_t position() const { return position_; }
    void advance()
    {
        do
            position_ = position_ + 1 >= trace_.size() ? (position_ >= trace_.size() ? 0 : loop_start_) : position_ + 1;
        while (!visible(trace_[position_]));
    }

private:
    std::vector<unsigned int> const& trace_;
    std::size_t loop_start_;
    std::size_t position_;
};

} // namespace

std::unique_ptr<Behaviour> Behaviour::extract_behaviour_from_implementation(
    Behaviour const& implementation_behaviour) const
{
    return implementation_behaviour.clone();
}

std::unique_ptr<Behaviour> TraceBehaviour::extract_behaviour_from_implementation(
    Behaviour const& implementation_behaviour) const
{
    if (event_ != INVALID_EVENT)
        return implementation_behaviour.clone();
    if (implementation_behaviour.type() != Type::trace)
        return nullptr;
    auto const& found = static_cast<TraceBehaviour const&>(implementation_behaviour);
    Node const* last = last_present(found.node_path());
    if (last == nullptr)
        return nullptr;
    std::vector<std::unique_ptr<Node>> targets = found.machine()->afters(*last, found.event());
    if (targets.empty())
        return nullptr;
    std::vector<std::unique_ptr<Node>> nodes = Corvane::clone(found.node_path());
    nodes.push_back(std::move(targets.front()));
    std::vector<unsigned int> trace = found.trace();
    trace.push_back(found.event());
    return std::make_unique<TraceBehaviour>(found.machine(), nodes, trace, INVALID_EVENT);
}

std::unique_ptr<Behaviour> LoopBehaviour::extract_behaviour_from_implementation(
    Behaviour const& implementation_behaviour) const
{
    if (tau_loop_)
        return implementation_behaviour.clone();
    std::unique_ptr<Behaviours> children = implementation_behaviour.divide(nullptr, nullptr);
    if (children == nullptr || children->empty())
        return nullptr;
    std::unique_ptr<Behaviour> taken = std::move(children->at(1));
    if (lazily_wrapped_) {
        std::unique_ptr<Behaviours> inner = taken->divide(nullptr, nullptr);
        if (inner == nullptr || inner->empty())
            return nullptr;
        taken = std::move(inner->at(0));
    }
    if (taken->type() != Type::loop)
        return nullptr;
    auto const& candidate = static_cast<LoopBehaviour const&>(*taken);
    auto count = [](auto begin, auto end, auto counted) { return std::count_if(begin, end, counted); };
    auto const not_tau = [](unsigned int event) { return event != TAU; };
    auto const& trace = this->trace();
    auto const& found = candidate.trace();
    auto const split = trace.begin() + loop_start_index_;
    auto const found_split = found.begin() + candidate.loop_start_index();
    if (count(found.begin(), found_split, not_tau) < count(trace.begin(), split, visible) ||
        count(found_split, found.end(), not_tau) < count(split, trace.end(), visible))
        return nullptr;
    VisibleCursor matched(*this);
    for (unsigned int event : found) {
        if (event == TAU)
            continue;
        if (event != matched.event())
            return nullptr;
        matched.advance();
    }
    VisibleCursor phase(*this);
    std::size_t noted = 0;
    for (std::size_t i = 0; i <= found.size(); ++i) {
        if (i == candidate.loop_start_index())
            noted = phase.position();
        if (i < found.size() && found[i] != TAU)
            phase.advance();
    }
    if (phase.position() != noted)
        return nullptr;
    return taken;
}

MachinePtr LoopBehaviour::construct_machine_for_trace() const
{
    std::vector<unsigned int> events;
    std::size_t loop_position = 0;
    for (std::size_t i = 0; i < trace().size(); ++i) {
        if (i == loop_start_index_)
            loop_position = events.size();
        if (visible(trace()[i]))
            events.push_back(trace()[i]);
    }
    boost::intrusive_ptr<MutableEnumeratedMachine> lasso(new MutableEnumeratedMachine());
    unsigned int current = lasso->create_node();
    lasso->set_enumerated_root(current);
    unsigned int loop_state = current;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i == loop_position)
            loop_state = current;
        if (i + 1 == events.size()) {
            lasso->add_transition(current, events[i], loop_state);
        } else {
            unsigned int const next = lasso->create_node();
            lasso->add_transition(current, events[i], next);
            current = next;
        }
    }
    lasso->finalise();
    return lasso;
}

} // namespace Corvane
