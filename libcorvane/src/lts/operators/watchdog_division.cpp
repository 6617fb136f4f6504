// The watchdog machines' division of behaviours onto the SPEC side's normal
// form: which behaviours stay clear of the alarm, how a path is mapped onto
// the normal form, and the division of each kind of behaviour. The watchdogs'
// construction lives in trace_watchdog.cpp and failure_watchdog.cpp.
#include <algorithm>

#include "lts/events.h"
#include "lts/machine_accessor.h"
#include "lts/operators/failure_watchdog.h"
#include "lts/operators/trace_watchdog.h"
#include "lts/operators/wrapped_anti_refinement_machine.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane {

namespace {

// Searching from the back skips the null entries that stand for steps without an image. The
// pointer still belongs to the vector's entry, and null comes back for an empty list or one with
// only absent nodes.
Node const* last_node_present(std::vector<std::unique_ptr<Node>> const& nodes)
{
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
        if (*node != nullptr)
            return node->get();
    return nullptr;
}

std::unique_ptr<Behaviours> one(std::unique_ptr<Behaviour> behaviour)
{
    auto behaviours = std::make_unique<Behaviours>();
    behaviours->push_back(std::move(behaviour));
    return behaviours;
}

// The event that leads to path entry index (the first entry is read with the
// first event), 0 past the end of the trace.
unsigned int event_into(Behaviour const& behaviour, std::size_t index)
{
    // Entries 0 and 1 both read trace[0], and entry 3 reads trace[2]. With a trace of two events,
    // entry 3 is therefore past the end and gives INVALID_EVENT.
    std::size_t const cursor = index == 0 ? 0 : index - 1;
    return cursor < behaviour.trace().size() ? behaviour.trace()[cursor] : INVALID_EVENT;
}

} // namespace

// The questions are put to this machine's own nodes, not the normal form's. One accessor serves
// them all, so whoever uses it after can_signal has to set both node and event again.
bool WatchdogMachine::is_behaviour_of_inner_machine(Behaviour const& behaviour) const
{
    auto const& path = behaviour.node_path();
    if (path.empty())
        return true;
    std::unique_ptr<MachineAccessor> accessor = new_accessor(transitions_property);
    auto can_signal = [&](Node const& node) {
        accessor->setup_for_node(node);
        accessor->setup_for_event(signal_event_);
        return accessor->has_current_after();
    };
    for (auto const& node : path)
        if (node != nullptr && can_signal(*node))
            return false;
    // Only a trace carries a final event beyond its node path; for the other kinds the path alone
    // decides.
    if (behaviour.type() != Behaviour::Type::trace)
        return true;
    unsigned int const event = static_cast<TraceBehaviour const&>(behaviour).event();
    if (event == signal_event_)
        return false;
    Node const* last = last_node_present(path);
    if (event == INVALID_EVENT || last == nullptr)
        return true;
    accessor->setup_for_node(*last);
    accessor->setup_for_event(event);
    // An event the last node cannot perform has no target that could signal, so it does not count
    // as nearing the alarm.
    if (!accessor->has_current_after())
        return true;
    // The target is cloned before can_signal moves the same accessor on to another node and event.
    std::unique_ptr<Node> target = accessor->current_after().clone();
    return !can_signal(*target);
}

// Both lookups go to the watchdog, so the node must be one of this machine's and not a mapped one.
// No target, or more than one, answers false.
bool WatchdogMachine::leads_into_alarm(Node const& node, unsigned int event) const
{
    std::vector<std::unique_ptr<Node>> targets = afters(node, event);
    return targets.size() == 1 && initials(*targets.front()).member(signal_event_);
}

// The default puts no condition on the event; TraceWatchdogMachine overrides it with a check
// against the normal form.
bool WatchdogMachine::accepts_final_event(Node const*, unsigned int) const
{
    return true;
}

std::unique_ptr<Behaviours> WatchdogMachine::divide_behaviour(Behaviour const& behaviour, Task* task,
                                                              Canceller* canceller) const
{
    if (!is_behaviour_of_inner_machine(behaviour))
        return nullptr;
    return WrappedAntiRefinementMachine::divide_via_anti_refinement(original_machine(), original_start_node(),
                                                                    behaviour, task, canceller);
}

// A trace clear of the alarm is searched for in the normal form. Any other is mapped step by step
// along its node path, because the search refuses behaviours that can signal.
std::unique_ptr<Behaviours> WatchdogMachine::divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                              Canceller* canceller) const
{
    // The cast selects the overload for Behaviour; without it this method would call itself
    // without end.
    if (is_behaviour_of_inner_machine(behaviour))
        return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> events;
    if (!divide_node_path(behaviour, nodes, events))
        return nullptr;
    unsigned int const event = behaviour.event();
    Node const* last = last_node_present(behaviour.node_path());
    // Two kinds of last node are in play: the behaviour's own path holds watchdog nodes, which
    // leads_into_alarm needs, while nodes holds normal form nodes, which accepts_final_event
    // needs.
    bool const into_alarm = event != INVALID_EVENT && last != nullptr && leads_into_alarm(*last, event);
    bool const alarm = event == signal_event_ || into_alarm;
    if (!alarm && event != INVALID_EVENT && !accepts_final_event(last_node_present(nodes), event))
        return nullptr;
    // The normal form cannot perform the event that raises the alarm, nor the signal itself, so an
    // alarm trace ends in INVALID_EVENT. Any other final event is kept.
    return one(std::make_unique<TraceBehaviour>(original_machine(), nodes, events, alarm ? INVALID_EVENT : event));
}

std::unique_ptr<Behaviours> WatchdogMachine::divide_behaviour(MinAcceptanceBehaviour const&, Task*, Canceller*) const
{
    return nullptr;
}

std::unique_ptr<Behaviours> WatchdogMachine::divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                              Canceller* canceller) const
{
    if (is_behaviour_of_inner_machine(behaviour))
        return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> events;
    if (!divide_node_path(behaviour, nodes, events))
        return nullptr;
    // The loop index carries over unchanged because entry k of events belongs to entry k of the
    // behaviour's trace.
    return one(std::make_unique<LoopBehaviour>(original_machine(), nodes, events, behaviour.loop_start_index()));
}

// A debugger may hand over any behaviour of a product it divides; a watchdog
// never diverges itself, so there is nothing to divide.
std::unique_ptr<Behaviours> WatchdogMachine::divide_behaviour(DivergenceBehaviour const&, Task*, Canceller*) const
{
    return nullptr;
}

std::unique_ptr<Behaviours> WatchdogMachine::divide_behaviour(SegmentedBehaviour const& behaviour, Task* task,
                                                              Canceller* canceller) const
{
    // The fallback drops the sections and treats the behaviour as a plain one, which again yields
    // null if its path comes near the alarm.
    auto whole = [&] { return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller); };
    std::unique_ptr<Behaviours> last = behaviour.last_behaviour().divide(task, canceller);
    if (last == nullptr || last->empty())
        return whole();
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    for (auto const& section : behaviour.prior_sections()) {
        std::unique_ptr<Behaviours> divided = section->divide(task, canceller);
        // The type is tested before the release below, since the static_cast is valid only for a
        // trace. Only the first behaviour of each division is used.
        if (divided == nullptr || divided->empty() || divided->front()->type() != Behaviour::Type::trace)
            return whole();
        sections.emplace_back(static_cast<TraceBehaviour*>(divided->front().release()));
    }
    return one(std::make_unique<SegmentedBehaviour>(last->front(), sections));
}

unsigned int WatchdogMachine::division_type(Behaviour const& behaviour) const
{
    return behaviour.node_path().empty() ? 0 : 2;
}

unsigned int WatchdogMachine::division_alignment(Behaviour const& behaviour) const
{
    // Segmented behaviours are answered before the node path is examined.
    if (behaviour.type() == Behaviour::Type::segmented)
        return 0;
    return is_behaviour_of_inner_machine(behaviour) ? 2 : 0;
}

// The normal form is deterministic, so each step has at most one image; the
// alarm is where it has none, and after it nothing is known.
bool TraceWatchdogMachine::divide_node_path(Behaviour const& behaviour, std::vector<std::unique_ptr<Node>>& nodes,
                                            std::vector<unsigned int>& events) const
{
    auto const& path = behaviour.node_path();
    if (path.empty())
        return false;
    // This accessor walks the normal form, while path holds watchdog nodes. previous is the last
    // mapped node and stays put over absent steps, so a later event is tried from there.
    std::unique_ptr<MachineAccessor> normal = original_machine()->new_accessor(transitions_property);
    Node const* previous = nullptr;
    // Take trace <3, 5> where the second state cannot perform 5 and path entry 2 is the alarm.
    // Entry 0 maps to the start node, entry 1 follows 3, and entry 2 finds no move but can signal.
    // The result is nodes start, target, absent and events 3, INVALID_EVENT.
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned int event = event_into(behaviour, i);
        bool const signal = event == signal_event_;
        if (signal)
            event = INVALID_EVENT;
        // A step at which the watchdog did not move has no image either.
        if (path[i] == nullptr || signal || (previous != nullptr && event == INVALID_EVENT)) {
            nodes.push_back(nullptr);
        } else if (previous == nullptr) {
            // The first mapped entry is the start node whatever event was read for it, so a path
            // over an empty trace still gets its root.
            nodes.push_back(original_start_node().clone());
        } else {
            normal->setup_for_node(*previous);
            normal->setup_for_event(event);
            if (normal->has_current_after()) {
                std::unique_ptr<Node> target = normal->current_after().clone();
                // Advancing is the test for a second move, so the target has to be cloned first.
                normal->advance_after();
                if (normal->has_current_after())
                    return false;
                nodes.push_back(std::move(target));
            } else {
                // A missing move is acceptable only if the watchdog's node can signal; otherwise
                // the path does not fit this normal form.
                if (!initials(*path[i]).member(signal_event_))
                    return false;
                nodes.push_back(nullptr);
                event = INVALID_EVENT;
            }
        }
        // The pointer is to the node itself, not to the vector's slot, so it survives when nodes
        // grows.
        if (nodes.back() != nullptr)
            previous = nodes.back().get();
        // Entry 0 has no event before it, and entries past the end of the trace add none: four
        // entries over a trace of two events give four nodes and two events.
        if (i > 0 && i - 1 < behaviour.trace().size())
            events.push_back(event);
    }
    return true;
}

bool TraceWatchdogMachine::accepts_final_event(Node const* last_mapped, unsigned int event) const
{
    // With no mapped node there is no state to perform the event from, so it is refused.
    return last_mapped != nullptr && original_machine()->initials(*last_mapped).member(event);
}

bool FailureWatchdogMachine::is_behaviour_of_inner_machine(Behaviour const& behaviour) const
{
    if (!WatchdogMachine::is_behaviour_of_inner_machine(behaviour))
        return false;
    auto const& trace = behaviour.trace();
    // The watchdog's tau steps have no counterpart in the normal form, so one TAU anywhere in the
    // trace rules the behaviour out.
    return std::find(trace.begin(), trace.end(), TAU) == trace.end();
}

// Like the trace watchdog's mapping, but watchdog tau steps (into a choice
// state, or the loop of a state that may refuse everything) and events the
// normal form cannot follow become absent nodes; nothing is appended before
// the first present node.
bool FailureWatchdogMachine::divide_node_path(Behaviour const& behaviour, std::vector<std::unique_ptr<Node>>& nodes,
                                              std::vector<unsigned int>& events) const
{
    auto const& path = behaviour.node_path();
    if (path.empty())
        return false;
    std::unique_ptr<MachineAccessor> normal = original_machine()->new_accessor(transitions_property);
    Node const* previous = nullptr;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned int event = event_into(behaviour, i);
        bool const signal = event == signal_event_;
        // Leading absent entries yield neither node nor event. With path absent, s0, s1 over trace
        // <3, 5>, the result is start and the target of 5, with the single event 5. After the
        // first node, each entry adds one node and one event.
        if (previous == nullptr) {
            if (path[i] != nullptr) {
                nodes.push_back(original_start_node().clone());
                previous = nodes.back().get();
            }
            continue;
        }
        if (path[i] == nullptr || signal || event == TAU || event == INVALID_EVENT) {
            nodes.push_back(nullptr);
            // The event survives only where the path entry is absent and the event is neither the
            // signal nor TAU; a present node reached by tau gets INVALID_EVENT.
            event = path[i] == nullptr && !signal && event != TAU ? event : INVALID_EVENT;
        } else {
            normal->setup_for_node(*previous);
            normal->setup_for_event(event);
            // A missing move does not fail the mapping here, and previous stays at the last node
            // that was reached.
            if (normal->has_current_after()) {
                nodes.push_back(normal->current_after().clone());
                previous = nodes.back().get();
            } else {
                nodes.push_back(nullptr);
                event = INVALID_EVENT;
            }
        }
        events.push_back(event);
    }
    return true;
}

// The acceptance itself is not carried over: the result is the trace that leads to it, without a
// final event.
std::unique_ptr<Behaviours> FailureWatchdogMachine::divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task*,
                                                                     Canceller*) const
{
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> events;
    if (!divide_node_path(behaviour, nodes, events))
        return nullptr;
    return one(std::make_unique<TraceBehaviour>(original_machine(), nodes, events, INVALID_EVENT));
}

std::unique_ptr<Behaviours> FailureWatchdogMachine::divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                                     Canceller* canceller) const
{
    if (is_behaviour_of_inner_machine(behaviour))
        return WatchdogMachine::divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> events;
    if (!divide_node_path(behaviour, nodes, events))
        return nullptr;
    // Dropped leading entries can leave events shorter than the loop index, and an iterator beyond
    // the end would be undefined.
    std::size_t const start = std::min<std::size_t>(behaviour.loop_start_index(), events.size());
    // If the normal form never moves within the loop, there is nothing to repeat and a plain trace
    // is returned. Events 4, INVALID_EVENT, INVALID_EVENT with start 1 are such a case, and so is
    // an empty range.
    if (std::all_of(events.begin() + start, events.end(), [](unsigned int e) { return e == INVALID_EVENT; }))
        return one(std::make_unique<TraceBehaviour>(original_machine(), nodes, events, INVALID_EVENT));
    return one(std::make_unique<LoopBehaviour>(original_machine(), nodes, events, behaviour.loop_start_index()));
}

} // namespace Corvane
