/*
 * Builds a watchdog from a machine's traces normal form: a copy that moves to an extra state
 * whenever a watched event is not possible, and from there performs the signal event.
 * TraceWatchdog::execute obtains the normal machine, lays out the nodes and calls
 * add_watchdog_state for each normal state in turn. The result is wrapped together with the normal
 * machine and its root. Node numbers tie the steps together: normal states keep their own, and the
 * two extra nodes follow them.
 */
#include "lts/operators/trace_watchdog.h"

#include <boost/format.hpp>

#include "lts/events.h"
#include "lts/int_node.h"
#include "lts/machine_accessor.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"
#include "lts/tabular_enumerated_machine.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/task.h"

namespace Corvane {

namespace {

constexpr unsigned int trace_watchdog_status_interval = 1000;

} // namespace

WatchdogMachine::WatchdogMachine(boost::intrusive_ptr<Machine> const& watchdog,
                                 boost::intrusive_ptr<Machine> const& normal, Node const& normal_root,
                                 unsigned int signal_event, unsigned int old_states, unsigned int old_transitions,
                                 AlterationType alteration)
    : WrappedMachine(watchdog, normal, normal_root, old_states, old_transitions, alteration),
      signal_event_(signal_event)
{}

WatchdogMachine::WatchdogMachine() = default;

WatchdogMachine::~WatchdogMachine() = default;

TraceWatchdogMachine::TraceWatchdogMachine(boost::intrusive_ptr<Machine> const& watchdog,
                                           boost::intrusive_ptr<Machine> const& normal, Node const& normal_root,
                                           unsigned int signal_event, unsigned int old_states,
                                           unsigned int old_transitions)
    : WatchdogMachine(watchdog, normal, normal_root, signal_event, old_states, old_transitions,
                      AlterationType::TraceWatchdog)
{}

TraceWatchdogMachine::TraceWatchdogMachine() = default;

TraceWatchdogMachine::~TraceWatchdogMachine() = default;

// Expects the accessor to be set up for state s already, and the watchdog to have its nodes. The
// number of normal states doubles as the number of the node entered when a watched event is
// missing.
void add_watchdog_state(EnumeratedMachineAccessor& accessor, MutableEnumeratedMachine& watchdog, unsigned int s,
                        unsigned int states, BitSet const& watched, Task* task)
{
    // The cast is unchecked, so the accessor has to present its successors as IntNode.
    for (; accessor.has_current_after(); accessor.advance_after())
        watchdog.add_transition(s, accessor.current_after_event(),
                                static_cast<IntNode const&>(accessor.current_after()).state());
    BitSet const& initials = accessor.initials();
    // If s offers only a, and a and b are watched, the copied transition covers a, and b gets a
    // new transition to the extra node.
    for (unsigned int event : watched)
        if (!initials.member(event))
            watchdog.add_transition(s, event, states);
    // Reports at s = 0, 1000, 2000 and so on. With 2500 states, s = 1000 shows 1001 states and
    // progress 0.4. The division is sound because s is below states.
    if (s % trace_watchdog_status_interval == 0) {
        task->set_status_line(boost::format("Modified: %s states") % (s + 1));
        task->set_progress(static_cast<double>(s) / states);
    }
}

TraceWatchdog::Factory::Factory(bool already_normal, BitSet const& watched_events, unsigned int signal_event)
    : already_normal_(already_normal), watched_events_(watched_events), signal_event_(signal_event)
{}

std::unique_ptr<Operator> TraceWatchdog::Factory::create_operator(SemanticModel const& model,
                                                                  boost::intrusive_ptr<Machine> const& machine,
                                                                  Node const& root)
{
    return std::make_unique<TraceWatchdog>(model, machine, root, already_normal_, watched_events_, signal_event_);
}

TraceWatchdog::TraceWatchdog(SemanticModel const& model, boost::intrusive_ptr<Machine> const& machine, Node const& root,
                             bool already_normal, BitSet const& watched_events, unsigned int signal_event)
    : Operator(model, machine, root), watched_events_(watched_events), signal_event_(signal_event),
      already_normal_(already_normal)
{}

TraceWatchdog::~TraceWatchdog() = default;

boost::intrusive_ptr<Machine> TraceWatchdog::execute(bool node_map, Canceller* canceller)
{
    boost::intrusive_ptr<Machine> normal;
    std::unique_ptr<Node> normal_root;
    // A machine declared normal is used as it is, so it must already be tabular, and its own size
    // is reported as the work visited.
    if (already_normal_) {
        normal = input_machine();
        TabularEnumeratedMachine* tabular = normal->view_as_tabular_enumerated_machine();
        if (tabular == nullptr)
            panic("TraceWatchdog: the already normal machine is not tabular");
        set_visited(tabular->state_count(), static_cast<unsigned int>(tabular->transition_count()));
        normal_root = root().clone();
    } else {
        // The traces model is used here whatever model this operator was given. Without
        // normalising, an event missing at one state might still be possible at another reached by
        // the same trace, and the missing event would prove nothing.
        Normalise normalise(TracesModel::instance(), input_machine(), root());
        normalise.set_machine_name(machine_name());
        normalise.set_parent_task(task());
        normal = normalise.apply(node_map, true, canceller);
        if (normal == nullptr || (canceller != nullptr && canceller->cancelled()))
            return nullptr;
        set_visited(normalise.visited_states(), normalise.visited_transitions());
        normal_root = normal->root_node();
    }
    TabularEnumeratedMachine* tabular = normal->view_as_tabular_enumerated_machine();
    unsigned int const states = tabular->state_count();
    boost::intrusive_ptr<MutableEnumeratedMachine> watchdog(new MutableEnumeratedMachine());
    // With 3 normal states, nodes 0 to 2 mirror them, node 3 is entered on a missing watched
    // event, and node 4 is where the signal leads. Node 4 gets no transitions, so nothing follows
    // the signal.
    for (unsigned int s = 0; s < states + 2; ++s)
        watchdog->create_node();
    watchdog->set_enumerated_root(tabular->enumerated_root_node());
    watchdog->add_transition(states, signal_event_, states + 1);
    // A copy is widened, leaving the operator's own set unchanged. Since the normal machine's
    // alphabet is added, events it performs somewhere are watched in every state, even if the
    // caller did not list them.
    BitSet watched = watched_events_;
    watched.setunion(tabular->alphabet(false));
    std::unique_ptr<EnumeratedMachineAccessor> accessor =
        tabular->new_enumerated_accessor(Machine::transitions_property);
    for (unsigned int s = 0; s < states; ++s) {
        accessor->setup_for_enumerated_node(s);
        add_watchdog_state(*accessor, *watchdog, s, states, watched, task());
    }
    // Comes after the last transition has been added.
    watchdog->finalise();
    task()->set_status_line(boost::format("Modified: %s states") % states);
    task()->set_progress(1.0);
    return new TraceWatchdogMachine(watchdog, normal, *normal_root, signal_event_, visited_states(),
                                    visited_transitions());
}

} // namespace Corvane
