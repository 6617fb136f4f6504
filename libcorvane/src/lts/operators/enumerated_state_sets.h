#pragma once

// Questions about sets of states of an explicit machine, asked through an
// accessor that the helpers move freely: the tau closure of a set, the
// successors of a set on one event, and the initials, minimal acceptances and
// divergence of a set. Normalisation and diamond elimination build their
// states from such sets.

#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "lts/bit_set.h"

namespace Corvane {

class EnumeratedMachineAccessor;

// Every state reachable from the set by zero or more tau transitions, ascending, without repeats.
std::unique_ptr<std::vector<unsigned int>> enumerated_tau_closure_of_set(std::vector<unsigned int> const& states,
                                                                         EnumeratedMachineAccessor& accessor);
// The successors on the event of all states of the set, ascending, without repeats.
std::unique_ptr<std::vector<unsigned int>> enumerated_afters_of_set(std::vector<unsigned int> const& states,
                                                                    unsigned int event,
                                                                    EnumeratedMachineAccessor& accessor);
BitSet enumerated_initials_of_set(std::vector<unsigned int> const& states, EnumeratedMachineAccessor& accessor);
// The minimal acceptances of all states of the set, minimised.
std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> enumerated_min_acceptances(
    std::vector<unsigned int> const& states, EnumeratedMachineAccessor& accessor);
// Whether some state of the set is divergent; the accessor must answer divergence.
bool enumerated_is_divergent(std::vector<unsigned int> const& states, EnumeratedMachineAccessor& accessor);

} // namespace Corvane
