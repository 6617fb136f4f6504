/*
 * Turns a trace refinement question into a check that one chosen event cannot happen, then
 * translates a failure back. The static builder puts a watchdog made from the specification in
 * step with the implementation, and the constructor sets the machine holding that pair against a
 * one-state specification lacking the watchdog event. When the check fails, the counterexample is
 * divided down the component path to the pair, then into its two sides, each cut by one step. The
 * component order fixed when the pair is built, watchdog 0 and implementation 1, is what the later
 * division relies on.
 */
#include "refinement/trace_watchdog_refinement_assertion.h"

#include "lts/events.h"
#include "lts/operators/trace_watchdog.h"
#include "lts/semantic_model.h"
#include "refinement/constructed_machines.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"

namespace Corvane {

TraceWatchdogRefinementAssertion::TraceWatchdogRefinementAssertion(MachinePtr const& machine,
                                                                   unsigned int watchdog_event,
                                                                   std::vector<unsigned int> const& component_path)
    : ModifyingRefinementAssertion(TracesModel::instance(),
                                   construct_watchdog_specification(watchdog_event, machine->alphabet(false)), machine,
                                   nullptr, nullptr),
      component_path_(component_path)
{}

TraceWatchdogRefinementAssertion::~TraceWatchdogRefinementAssertion() = default;

boost::intrusive_ptr<MutableEnumeratedMachine> TraceWatchdogRefinementAssertion::construct_watchdog_specification(
    unsigned int watchdog_event, BitSet const& alphabet)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    unsigned int const state = machine->create_node();
    // Looping on the rest of the alphabet allows traces of any length, so the refinement can fail
    // only by the machine performing the watchdog event.
    for (unsigned int event : alphabet)
        if (event != watchdog_event)
            machine->add_transition(state, event, state);
    machine->finalise();
    return machine;
}

MachinePtr TraceWatchdogRefinementAssertion::construct_trace_watchdog_check(
    MachinePtr const& specification, Node const& specification_root, bool already_normal,
    MachinePtr const& implementation, unsigned int watchdog_event, Task* task, Canceller* canceller)
{
    // The union matters: with a specification over {a} and an implementation over {a, b}, b also
    // needs a rule below, or the pair would block it and hide the violation.
    BitSet events = specification->alphabet(false);
    events.setunion(implementation->alphabet(false));
    TraceWatchdog watchdog_operator(TracesModel::instance(), specification, specification_root, already_normal, events,
                                    watchdog_event);
    watchdog_operator.set_parent_task(task);
    MachinePtr const watchdog = watchdog_operator.apply(false, true, canceller);
    if (watchdog == nullptr || (canceller != nullptr && canceller->cancelled()))
        return nullptr;

    // Visible events need both components to move together, while the implementation's tau leaves
    // the watchdog where it is. The watchdog event needs component 0 alone and switches to format
    // 1, which has no rules, so nothing follows it.
    HighLevelMachine::UnCompiledFormat watching;
    watching.components = {0, 1};
    for (unsigned int event : events)
        watching.rules.push_back(rule(event, {{0, event}, {1, event}}));
    watching.rules.push_back(rule(TAU, {{1, TAU}}));
    watching.rules.push_back(rule(watchdog_event, {{0, watchdog_event}}, 1));
    return compiled_high_level_machine({watchdog, enumerated_or_lazy(implementation)},
                                       {watching, HighLevelMachine::UnCompiledFormat()}, canceller);
}

namespace {

// The division of a behaviour; null when the canceller was cancelled.
std::unique_ptr<Behaviours> divided(Behaviour const& behaviour, Task* task, Canceller* canceller, char const* failure)
{
    std::unique_ptr<Behaviours> division = behaviour.divide(task, canceller);
    // Cancellation is tested before the null check, so that a division cut short does not reach
    // the panic; callers can therefore read null as cancelled.
    if (canceller != nullptr && canceller->cancelled())
        return nullptr;
    if (division == nullptr)
        panic(failure);
    return division;
}

// The behaviour without its last step, that step's event (or the given one) following it.
std::unique_ptr<TraceBehaviour> without_last_step(Behaviour const& behaviour, unsigned int const* event)
{
    CORVANE_ASSERT(!behaviour.trace().empty());
    auto const& path = behaviour.node_path();
    std::vector<std::unique_ptr<Node>> nodes;
    // Writing k + 1 < size keeps an empty path from wrapping round. Null entries are kept so that
    // positions in the path do not shift.
    for (std::size_t k = 0; k + 1 < path.size(); ++k)
        nodes.push_back(path[k] == nullptr ? nullptr : path[k]->clone());
    std::vector<unsigned int> trace(behaviour.trace().begin(), behaviour.trace().end() - 1);
    // With no event given, a trace <a, b> becomes <a> followed by b.
    unsigned int const error = event != nullptr ? *event : behaviour.trace().back();
    return std::make_unique<TraceBehaviour>(behaviour.machine(), nodes, trace, error);
}

} // namespace

std::unique_ptr<Counterexample> TraceWatchdogRefinementAssertion::modify_counterexample(
    RefinementCounterexample const& counterexample, Task* task, Canceller* canceller) const
{
    char const* const cannot_divide = "TraceWatchdogRefinementAssertion: Could not divide behaviour.";
    std::unique_ptr<Behaviour> behaviour = counterexample.implementation_behaviour().clone();
    // Each index picks the component to divide next; an empty path leaves the behaviour as it is.
    for (unsigned int index : component_path_) {
        std::unique_ptr<Behaviours> division = divided(*behaviour, task, canceller, cannot_divide);
        if (division == nullptr)
            return nullptr;
        behaviour = std::move(division->at(index));
    }
    std::unique_ptr<Behaviours> parts = divided(*behaviour, task, canceller, cannot_divide);
    if (parts == nullptr)
        return nullptr;
    std::unique_ptr<Behaviours> watchdog_parts =
        divided(*parts->at(0), task, canceller, "TraceWatchdogRefinementAssertion: Could not divide spec behaviour.");
    if (watchdog_parts == nullptr)
        return nullptr;
    // The cast is unchecked: the first part of the watchdog's division must be a TraceBehaviour,
    // whose own event then replaces the last one of its trace.
    auto const& specification = static_cast<TraceBehaviour const&>(*watchdog_parts->at(0));
    unsigned int const specification_event = specification.event();
    return std::make_unique<TraceCounterexample>(without_last_step(specification, &specification_event),
                                                 without_last_step(*parts->at(1), nullptr));
}

} // namespace Corvane
