#pragma once

// The engine's machines and checks as differential tests use them on explored
// transition systems: an explicit machine of a system, and refinement in one
// of the compiler's models with the SPEC side normalised first.

#include "compiler/semantic_model.h"
#include "lts/machine.h"
#include "transition_system.h"

namespace Corvane::ProcessCompiler::Testing {

// An explicit machine with the system's states and transitions, rooted at its initial state.
MachinePtr machine_of(TransitionSystem const& system);

// The engine's verdict on the SPEC machine `specification` refined by `implementation` in the model.
bool refines(SemanticModel model, MachinePtr const& specification, MachinePtr const& implementation);

} // namespace Corvane::ProcessCompiler::Testing
