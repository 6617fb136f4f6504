#pragma once

// The reference interpreter of the operators' tests: the transitions of a term
// by the standard firing rules of CSP, written without regard to how the
// compiler's processes compute theirs, and the exploration of a term into a
// labelled transition system. Termination is synchronised: an interleaving
// terminates when every argument can terminate; after a termination nothing
// is observed, so its target is the final state.

#include <string>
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

// The outcome of comparing random terms with the compiler's processes.
struct Differential {
    unsigned int compared = 0;
    // Terms whose reference system exceeded the state limit, skipped.
    unsigned int too_large = 0;
    // Empty, or the first disagreement: its seed, term and both systems.
    std::string failure;
};

// Explores the terms of seeds 0, 1, ... (depth 4; with `operators`, mixing the
// operator classes in) both ways until `count` were compared or one
// disagrees: the initial events must be the same and the systems strongly
// bisimilar.
Differential compare_random_terms(unsigned int count, bool operators);

} // namespace Corvane::ProcessCompiler::Testing
