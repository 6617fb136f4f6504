/*
 * Checks determinism by refinement and rewrites a failed check as two behaviours of the process
 * under test. The Lazic form runs two gated copies of the process beside an alternator, so that an
 * event done by one copy must then be done by the other, and compares this with a SPEC that
 * demands the second event. On failure it divides the combined behaviour, picks out the two
 * copies, trims them and lines them up. Component order matters throughout: the copies are 0 and 2
 * both in the rules and in the division.
 */
#include "refinement/determinism_assertions.h"

#include <stdexcept>
#include <vector>

#include "lts/enumerated_machine_acceptances.h"
#include "lts/events.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/semantic_model.h"
#include "refinement/constructed_machines.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/trace_helpers.h"

namespace Corvane {

DeterministicAssertion::~DeterministicAssertion() = default;

std::unique_ptr<Counterexample> DeterministicAssertion::modify_counterexample(
    RefinementCounterexample const& counterexample, Task*, Canceller*) const
{
    Behaviour const& specification = counterexample.specification_behaviour();
    std::unique_ptr<Behaviour> side;
    // Type 2 is a trace violation: its error event is outside the SPEC node's initials, so an
    // acceptance of that node shows the event being refused.
    if (counterexample.type() == 2 || counterexample.type() == 3) {
        auto const acceptances = specification.machine()->minimal_acceptances(*counterexample.error_node_pair().first);
        if (!acceptances.empty())
            side = std::make_unique<MinAcceptanceBehaviour>(specification.machine(), specification.node_path(),
                                                            specification.trace(), *acceptances.front());
    }
    // Reached for the other types, and where the error node has no minimal acceptance to show.
    if (side == nullptr)
        side = specification.clone();
    return std::make_unique<DeterminismCounterexample>(std::move(side),
                                                       counterexample.implementation_behaviour().clone());
}

LazicDeterministicAssertion::LazicDeterministicAssertion(SemanticModel const& model, MachinePtr const& machine)
    : ModifyingRefinementAssertion(model, make_deterministic_spec_machine(machine->alphabet(false)),
                                   make_deterministic_impl_machine(machine), nullptr, nullptr)
{}

LazicDeterministicAssertion::~LazicDeterministicAssertion() = default;

MachinePtr LazicDeterministicAssertion::make_deterministic_spec_machine(BitSet const& alphabet)
{
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> machine(new EnumeratedMachineWithAcceptances());
    unsigned int const root = machine->create_node();
    machine->set_enumerated_root(root);
    // Each event gets its own node, which must accept that same event again before the root is
    // reached. With events 3 and 4 there are three nodes and four transitions, and after a 3 only
    // a second 3 is allowed.
    for (unsigned int event : alphabet) {
        unsigned int const node = machine->create_node();
        machine->add_transition(root, event, node);
        machine->add_transition(node, event, root);
        boost::shared_ptr<BitSet> accepted(new BitSet());
        accepted->insert(event);
        machine->add_min_acceptances(node, std::vector<boost::shared_ptr<BitSet>>{accepted});
    }
    // The empty acceptance lets the root refuse everything, so a process that simply stops between
    // pairs is not reported.
    machine->add_min_acceptances(root, std::vector<boost::shared_ptr<BitSet>>{boost::shared_ptr<BitSet>(new BitSet())});
    machine->finalise();
    return machine;
}

MachinePtr LazicDeterministicAssertion::make_deterministic_impl_machine(MachinePtr const& machine)
{
    BitSet const alphabet = machine->alphabet(false);
    unsigned int const free_event = find_lowest_free_event(alphabet);
    BitSet used = alphabet;
    // Without this the second search would return free_event again, and holding a gate and
    // reopening it would be the same event.
    used.insert(free_event);
    unsigned int const hold_event = find_lowest_free_event(used);
    MachinePtr const process = enumerated_or_lazy(machine);

    // Forces visible events into equal pairs: after an event from u, node x offers only that
    // event, which leads back to u.
    boost::intrusive_ptr<MutableEnumeratedMachine> alternator(new MutableEnumeratedMachine());
    unsigned int const u = alternator->create_node();
    alternator->set_enumerated_root(u);
    for (unsigned int event : alphabet) {
        unsigned int const x = alternator->create_node();
        alternator->add_transition(u, event, x);
        alternator->add_transition(x, event, u);
    }
    alternator->finalise();

    // The gate is open in y and closed in z. A visible event closes it, hold_event keeps it open,
    // and free_event reopens it.
    boost::intrusive_ptr<MutableEnumeratedMachine> gate(new MutableEnumeratedMachine());
    unsigned int const y = gate->create_node();
    unsigned int const z = gate->create_node();
    gate->set_enumerated_root(y);
    for (unsigned int event : alphabet)
        gate->add_transition(y, event, z);
    gate->add_transition(y, hold_event, y);
    gate->add_transition(z, free_event, y);
    gate->finalise();

    // A copy moves internally only while its gate is open. Once it has performed
    // the event of a pair it waits for the other copy, which may then reach a
    // stable state that refuses the event even where this copy could go on with
    // internal moves for ever (a process that can diverge).
    HighLevelMachine::UnCompiledFormat format;
    // These indices follow the component list in the return statement: process copies at 0 and 2,
    // their gates at 1 and 3, the alternator at 4.
    format.components = {0, 1, 2, 3, 4};
    format.rules.push_back(rule(TAU, {{0, TAU}, {1, hold_event}}));
    format.rules.push_back(rule(TAU, {{2, TAU}, {3, hold_event}}));
    // Needs both gates closed, so it fires only after each copy has performed the event of the
    // pair, and then both reopen together.
    format.rules.push_back(rule(TAU, {{1, free_event}, {3, free_event}}));
    for (unsigned int event : alphabet) {
        // One copy moves at a time. If copy 0 performs 5, gate 1 closes and the alternator waits
        // for 5, so the next visible event can only be a 5 from copy 2.
        format.rules.push_back(rule(event, {{0, event}, {1, event}, {4, event}}));
        format.rules.push_back(rule(event, {{2, event}, {3, event}, {4, event}}));
    }
    return compiled_high_level_machine({process, gate, process, gate, alternator}, {format}, nullptr);
}

namespace {

// A behaviour's path and trace as it is rebuilt step by step.
struct Steps {
    // Holds one entry more than trace: trace[k] leads from nodes[k] to nodes[k + 1], and a null
    // node marks a step this side does not take.
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> trace;

    explicit Steps(Behaviour const& behaviour) { nodes.push_back(clone_or_null(behaviour.node_path().front())); }
    void append(unsigned int event, std::unique_ptr<Node> const& node)
    {
        trace.push_back(event);
        nodes.push_back(clone_or_null(node));
    }
    static std::unique_ptr<Node> clone_or_null(std::unique_ptr<Node> const& node)
    {
        return node == nullptr ? nullptr : node->clone();
    }
};

// The steps of a behaviour with event 0 left out; the performing copy's stop
// at its n-th visible event, which becomes the error event.
Steps trimmed(Behaviour const& behaviour, std::size_t stop_at_visible, unsigned int& error_event)
{
    Steps steps(behaviour);
    error_event = INVALID_EVENT;
    std::size_t visible = 0;
    for (std::size_t k = 0; k < behaviour.trace().size(); ++k) {
        unsigned int const event = behaviour.trace()[k];
        if (event == INVALID_EVENT)
            continue;
        // Taus are not counted, and a stop of 0 never matches because the count is raised before
        // the test. With stop 2, the trace TAU, 5, INVALID_EVENT, TAU, 5 yields the steps TAU, 5,
        // TAU and error event 5.
        if (event != TAU && ++visible == stop_at_visible) {
            error_event = event;
            break;
        }
        steps.append(event, behaviour.node_path()[k + 1]);
    }
    return steps;
}

// Lines the two copies up: taus against absent steps, visible events side by side.
void align(Steps const& performing, Steps const& refusing, Steps& left, Steps& right)
{
    std::unique_ptr<Node> const none;
    std::size_t p = 0, r = 0;
    while (p < performing.trace.size() || r < refusing.trace.size()) {
        // Taus of both sides are used up before a visible step. Performing TAU, 5 and refusing 5,
        // TAU become left TAU, 5, INVALID_EVENT and right INVALID_EVENT, 5, TAU.
        if (p < performing.trace.size() && performing.trace[p] == TAU) {
            left.append(TAU, performing.nodes[p + 1]);
            right.append(INVALID_EVENT, none);
            ++p;
        } else if (r < refusing.trace.size() && refusing.trace[r] == TAU) {
            left.append(INVALID_EVENT, none);
            right.append(TAU, refusing.nodes[r + 1]);
            ++r;
        } else {
            // Here each side is either finished or at a visible event. The two events are not
            // compared, and the results have equal length only if both sides hold equally many
            // visible events.
            if (p < performing.trace.size()) {
                left.append(performing.trace[p], performing.nodes[p + 1]);
                ++p;
            }
            if (r < refusing.trace.size()) {
                right.append(refusing.trace[r], refusing.nodes[r + 1]);
                ++r;
            }
        }
    }
}

} // namespace

std::unique_ptr<Counterexample> LazicDeterministicAssertion::modify_counterexample(
    RefinementCounterexample const& counterexample, Task* task, Canceller* canceller) const
{
    std::unique_ptr<Behaviours> division = counterexample.implementation_behaviour().divide(task, canceller);
    // Tested before the null check, so that a cancelled run returns null instead of ending in the
    // panic.
    if (canceller != nullptr && canceller->cancelled())
        return nullptr;
    if (division == nullptr)
        panic("LazicDeterministicAssertion: Could not divide behaviour.");
    Behaviour const& first = *division->at(0);
    Behaviour const& second = *division->at(2);
    // The copy with more visible events performed the one that the other could not match.
    bool const first_performs = count_visible_events(first.trace()) > count_visible_events(second.trace());
    Behaviour const& performing = first_performs ? first : second;
    Behaviour const& refusing = first_performs ? second : first;

    unsigned int error_event = INVALID_EVENT;
    unsigned int unused = INVALID_EVENT;
    // Stopping at the last visible event takes it out of the steps and makes it the error event,
    // which leaves one visible event fewer to line up with the refusing copy.
    Steps const performed = trimmed(performing, count_visible_events(performing.trace()), error_event);
    Steps const refused = trimmed(refusing, 0, unused);
    // Each starts with only the first node of its behaviour; align adds the rest.
    Steps left(performing), right(refusing);
    align(performed, refused, left, right);
    // The performing copy takes the SPEC place and the refusing copy the implementation place. The
    // refusing behaviour must be a MinAcceptanceBehaviour, as the reference cast throws
    // std::bad_cast otherwise.
    return std::make_unique<DeterminismCounterexample>(
        std::make_unique<TraceBehaviour>(performing.machine(), left.nodes, left.trace, error_event),
        std::make_unique<MinAcceptanceBehaviour>(
            refusing.machine(), right.nodes, right.trace,
            dynamic_cast<MinAcceptanceBehaviour const&>(refusing).min_acceptance()));
}

} // namespace Corvane
