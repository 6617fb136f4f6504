#pragma once

// The reference checks' plain data of an explored transition system: the
// same states and transitions, no acceptances or divergence marks of its own.

#include "support/fd_reference.h"
#include "support/transition_system.h"

namespace Corvane::ProcessCompiler::Testing {

inline Lts lts_of_system(TransitionSystem const& system)
{
    Lts lts;
    lts.out.resize(system.state_count());
    for (unsigned int state = 0; state < system.state_count(); ++state)
        lts.out[state] = system.transitions(state);
    return lts;
}

} // namespace Corvane::ProcessCompiler::Testing
