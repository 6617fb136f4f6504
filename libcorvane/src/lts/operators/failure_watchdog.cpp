/*
 * Turns a machine into its failure watchdog. The execute method normalises the input in the
 * failures model, copies the normal form's state numbers into a new explicit machine and adds an
 * alarm state and a final state behind them. Each normal state then gets its trace watchdog
 * transitions, and after those the tau moves that stand for its minimal acceptances: to the final
 * state, to itself, or to choice states built by add_choice_states. One accessor serves the whole
 * loop and must be set to a state before either helper reads it. The result keeps the normal form
 * beside the watchdog.
 */
#include "lts/operators/failure_watchdog.h"

#include <vector>

#include <boost/format.hpp>

#include "lts/events.h"
#include "lts/int_node.h"
#include "lts/machine_accessor.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"
#include "lts/tabular_enumerated_machine.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane {

namespace {

// Cancellation is polled at states 0, 1000, 2000 and so on, so the check costs little on large
// machines.
constexpr unsigned int poll_interval = 1000;

// One choice state per way of picking an event from each acceptance, the
// first acceptance varying slowest; each moves on its events as s does.
void add_choice_states(EnumeratedMachineAccessor& accessor, MutableEnumeratedMachine& watchdog, unsigned int s,
                       std::vector<std::vector<unsigned int>> const& acceptances)
{
    // Nothing can be picked from an empty acceptance, so no combination exists; without this
    // return the loop below would read element 0 of an empty vector.
    for (auto const& acceptance : acceptances)
        if (acceptance.empty())
            return;
    // One index per acceptance, counted like the digits of a number whose digit i runs up to the
    // size of acceptance i. Sizes 2 and 3 therefore give 6 choice states, so the machine grows
    // with the product of the sizes.
    std::vector<std::size_t> picks(acceptances.size(), 0);
    for (;;) {
        unsigned int const choice = watchdog.create_node();
        watchdog.add_transition(s, TAU, choice);
        for (std::size_t i = 0; i < acceptances.size(); ++i) {
            // The accessor still stands on s, so filtering by event yields the successor s itself
            // has. One successor is enough, because a normal form has at most one per event.
            unsigned int const event = acceptances[i][picks[i]];
            accessor.setup_for_event(event);
            if (accessor.has_current_after())
                watchdog.add_transition(choice, event, static_cast<IntNode const&>(accessor.current_after()).state());
        }
        // Advances the last index and carries to the left on overflow. Sizes 2 and 2 give (0,0),
        // (0,1), (1,0), (1,1); after that both digits wrap, i reaches 0 and the loop ends.
        std::size_t i = acceptances.size();
        while (i > 0 && ++picks[i - 1] == acceptances[i - 1].size())
            picks[--i] = 0;
        if (i == 0)
            return;
    }
}

} // namespace

FailureWatchdogMachine::FailureWatchdogMachine(boost::intrusive_ptr<Machine> const& watchdog,
                                               boost::intrusive_ptr<Machine> const& normal, Node const& normal_root,
                                               unsigned int signal_event, unsigned int old_states,
                                               unsigned int old_transitions)
    : WatchdogMachine(watchdog, normal, normal_root, signal_event, old_states, old_transitions,
                      AlterationType::FailureWatchdog)
{}

FailureWatchdogMachine::FailureWatchdogMachine() = default;

FailureWatchdogMachine::~FailureWatchdogMachine() = default;

FailureWatchdog::Factory::Factory(BitSet const& watched_events, unsigned int signal_event)
    : watched_events_(watched_events), signal_event_(signal_event)
{}

std::unique_ptr<Operator> FailureWatchdog::Factory::create_operator(SemanticModel const& model,
                                                                    boost::intrusive_ptr<Machine> const& machine,
                                                                    Node const& root)
{
    return std::make_unique<FailureWatchdog>(model, machine, root, watched_events_, signal_event_);
}

FailureWatchdog::FailureWatchdog(SemanticModel const& model, boost::intrusive_ptr<Machine> const& machine,
                                 Node const& root, BitSet const& watched_events, unsigned int signal_event)
    : Operator(model, machine, root), watched_events_(watched_events), signal_event_(signal_event)
{}

FailureWatchdog::~FailureWatchdog() = default;

boost::intrusive_ptr<Machine> FailureWatchdog::execute(bool node_map, Canceller* canceller)
{
    auto cancelled = [canceller] { return canceller != nullptr && canceller->cancelled(); };
    // The failures model is used whatever model the operator was given, since the acceptances read
    // below come from this normal form.
    Normalise normalise(FailuresModel::instance(), input_machine(), root());
    normalise.set_machine_name(machine_name());
    normalise.set_parent_task(task());
    boost::intrusive_ptr<Machine> normal = normalise.apply(node_map, true, canceller);
    if (normal == nullptr || cancelled())
        return nullptr;
    set_visited(normalise.visited_states(), normalise.visited_transitions());
    TabularEnumeratedMachine* tabular = normal->view_as_tabular_enumerated_machine();
    unsigned int const states = tabular->state_count();
    // With 5 normal states, 0 to 4 are the normal form's, 5 is the alarm, 6 the final state, and
    // choice states start at 7.
    unsigned int const alarm = states;
    unsigned int const final_state = states + 1;
    boost::intrusive_ptr<MutableEnumeratedMachine> watchdog(new MutableEnumeratedMachine());
    // These nodes must exist before the main loop, which creates choice states as it goes. Equal
    // numbering lets the root and every accessor target be used in the watchdog without
    // translation.
    for (unsigned int s = 0; s < states + 2; ++s)
        watchdog->create_node();
    watchdog->set_enumerated_root(tabular->enumerated_root_node());
    watchdog->add_transition(alarm, signal_event_, final_state);
    BitSet watched = watched_events_;
    watched.setunion(tabular->alphabet(false));
    std::unique_ptr<EnumeratedMachineAccessor> accessor =
        tabular->new_enumerated_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    for (unsigned int s = 0; s < states; ++s) {
        accessor->setup_for_enumerated_node(s);
        add_watchdog_state(*accessor, *watchdog, s, states, watched, task());
        // Copied out as vectors because add_choice_states picks events by position and moves the
        // accessor's event filter while it works.
        std::vector<std::vector<unsigned int>> acceptances;
        for (accessor->reset_min_acceptance(); accessor->has_current_min_acceptance();
             accessor->advance_min_acceptance()) {
            BitSet const& acceptance = accessor->current_min_acceptance();
            acceptances.emplace_back(acceptance.begin(), acceptance.end());
        }
        // The order of the cases matters: front() needs a non-empty list. A single empty
        // acceptance means the state may refuse everything, and its tau loop keeps it from ever
        // being stable.
        if (acceptances.empty())
            watchdog->add_transition(s, TAU, final_state);
        else if (acceptances.size() == 1 && acceptances.front().empty())
            watchdog->add_transition(s, TAU, s);
        else
            add_choice_states(*accessor, *watchdog, s, acceptances);
        if (s % poll_interval == 0 && cancelled())
            return nullptr;
    }
    // Comes after the last transition and before the machine is handed to its wrapper.
    watchdog->finalise();
    task()->set_status_line(boost::format("Modified: %s states") % states);
    task()->set_progress(1.0);
    return new FailureWatchdogMachine(watchdog, normal, *normal->root_node(), signal_event_, visited_states(),
                                      visited_transitions());
}

} // namespace Corvane
