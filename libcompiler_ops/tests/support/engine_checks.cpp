/*
 * Turns an explored transition system into one of the engine's explicit machines and asks the
 * engine whether one machine refines another. Both sides of the check are plain MachinePtr values,
 * so a machine built here can serve as either.
 */
#include "engine_checks.h"

#include "lts/mutable_enumerated_machine.h"
#include "lts/operators/normalise.h"
#include "refinement/refinement_assertion.h"

namespace Corvane::ProcessCompiler::Testing {

MachinePtr machine_of(TransitionSystem const& system)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (unsigned int state = 0; state < system.state_count(); ++state) {
        // Creating one node per state in increasing order keeps the system's state numbers usable
        // as node numbers; a transition may name a target that a later round creates.
        machine->create_node();
        for (auto const& [event, target] : system.transitions(state))
            machine->add_transition(state, event, target);
    }
    machine->set_enumerated_root(TransitionSystem::initial_state);
    machine->finalise();
    return machine;
}

bool refines(SemanticModel model, MachinePtr const& specification, MachinePtr const& implementation)
{
    Corvane::SemanticModel const& engine_model = semantic_model_for_model(model);
    Corvane::Normalise normalise(engine_model, specification, *specification->root_node());
    boost::intrusive_ptr<Corvane::RefinementAssertion> const assertion(new Corvane::RefinementAssertion(
        engine_model, normalise.apply(false, false, nullptr), implementation, nullptr, nullptr));
    assertion->execute(nullptr, nullptr);
    return assertion->passed();
}

} // namespace Corvane::ProcessCompiler::Testing
