#pragma once

// The reference interpreter of the operators' tests: the transitions of a term
// by the standard firing rules of CSP, written without regard to how the
// compiler's processes compute theirs, and the exploration of a term into a
// labelled transition system. Termination is synchronised: an interleaving
// terminates when every argument can terminate; after a termination nothing
// is observed, so its target is the final state.

#include <utility>
#include <vector>

#include "term.h"
#include "transition_system.h"

namespace Corvane::ProcessCompiler::Testing {

// (event, successor) pairs, in no particular order.
using TermTransitions = std::vector<std::pair<unsigned int, TermPtr>>;

TermTransitions reference_transitions(TermPtr const& term);

// Every state reachable from the term; throws std::runtime_error beyond max_states.
TransitionSystem explore_term(TermPtr const& term, unsigned int max_states = 200000);

} // namespace Corvane::ProcessCompiler::Testing
