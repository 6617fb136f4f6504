/*
 * Explains a behaviour of the result by finding it afresh in the original machine, with no mapping
 * of nodes. The division passes the original machine and its start node to a static helper, which
 * takes both as arguments so that other wrappers can use it with their own. The builder at the end
 * lays out its states along the visible trace and sends every departure from it to a sink.
 */
#include "lts/operators/wrapped_anti_refinement_machine.h"

#include "refinement/counterexamples/behaviour.h"

namespace Corvane {

WrappedAntiRefinementMachine::WrappedAntiRefinementMachine(boost::intrusive_ptr<Machine> const& new_machine,
                                                           boost::intrusive_ptr<Machine> const& original,
                                                           Node const& original_start, unsigned int old_states,
                                                           unsigned int old_transitions, AlterationType alteration)
    : WrappedMachine(new_machine, original, original_start, old_states, old_transitions, alteration)
{}

WrappedAntiRefinementMachine::WrappedAntiRefinementMachine() = default;

WrappedAntiRefinementMachine::~WrappedAntiRefinementMachine() = default;

std::unique_ptr<Behaviours> WrappedAntiRefinementMachine::divide_via_anti_refinement(
    boost::intrusive_ptr<Machine> const& machine, Node const& root, Behaviour const& behaviour, Task* task,
    Canceller* canceller)
{
    // Asking first avoids starting a search for a behaviour that cannot be expressed as one.
    if (!behaviour.can_create_behaviour_assertion())
        return nullptr;
    std::unique_ptr<Behaviour> found = behaviour.project_behaviour_onto_machine(machine, root, task, canceller);
    if (found == nullptr)
        return nullptr;
    auto behaviours = std::make_unique<Behaviours>();
    behaviours->push_back(std::move(found));
    return behaviours;
}

std::unique_ptr<Behaviours> WrappedAntiRefinementMachine::divide_behaviour(Behaviour const& behaviour, Task* task,
                                                                           Canceller* canceller) const
{
    return divide_via_anti_refinement(original_machine(), original_start_node(), behaviour, task, canceller);
}

unsigned int WrappedAntiRefinementMachine::division_type(Behaviour const& behaviour) const
{
    // This is the same test the division makes first, so 0 is given exactly where it would return
    // null without searching.
    return behaviour.can_create_behaviour_assertion() ? 2 : 0;
}

unsigned int WrappedAntiRefinementMachine::division_alignment(Behaviour const&) const
{
    return 2;
}

boost::intrusive_ptr<MutableEnumeratedMachine> construct_anti_refinement_specification(
    std::vector<unsigned int> const& trace, BitSet const& alphabet, unsigned int final_event)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> specification(new MutableEnumeratedMachine());
    unsigned int sink = specification->create_node();
    for (unsigned int event : alphabet)
        specification->add_transition(sink, event, sink);
    unsigned int current = specification->create_node();
    specification->set_enumerated_root(current);
    // For trace <a, TAU, b>, final c and alphabet {a, b, c}: state 1 goes to 2 on a, state 2 goes
    // to 3 on b, and state 3 has a and b but no c. All other moves lead to state 0.
    for (unsigned int wanted : trace) {
        if (wanted == INVALID_EVENT || wanted == TAU)
            continue;
        unsigned int next = specification->create_node();
        // The next state is entered only when event equals wanted, so a trace event missing from
        // alphabet would leave it unreachable.
        for (unsigned int event : alphabet)
            specification->add_transition(current, event, event == wanted ? next : sink);
        current = next;
    }
    // If final_event is not in alphabet, no event is left out and the machine performs every trace
    // over it.
    for (unsigned int event : alphabet)
        if (event != final_event)
            specification->add_transition(current, event, sink);
    specification->finalise();
    return specification;
}

} // namespace Corvane
