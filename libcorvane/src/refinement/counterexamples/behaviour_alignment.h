#pragma once

// The position lists by which the full debug context keeps the behaviours of
// its tree index-aligned after a division: where a child moves internally and
// its parent does not, where the parent shows an internal step the child does
// not take, where the parent did not move and the child must show that too,
// and how far a loop must be shifted to meet a component's loop. They work on
// traces alone; the context applies them to the behaviours it owns.

#include <limits>
#include <utility>
#include <vector>

namespace Corvane {

// A position at which to insert, and whether it lies inside a loop's repeated
// part (then a loop's start does not move).
using AlignmentPosition = std::pair<unsigned int, bool>;

// No loop start: no position counts as inside a loop.
constexpr unsigned int no_loop_start = std::numeric_limits<unsigned int>::max();

// The TAU entries of parent that the child does not take, in ascending order;
// each position assumes the removals listed before it were done.
std::vector<unsigned int> compute_taus_to_remove(std::vector<unsigned int> const& parent,
                                                 std::vector<unsigned int> const& child);

// Where child moves by TAU and parent does not: the positions at which parent
// gets a TAU inserted, ascending, each assuming the earlier insertions.
std::vector<AlignmentPosition> compute_simple_tau_alignment(std::vector<unsigned int> const& parent,
                                                            unsigned int parent_loop_start,
                                                            std::vector<unsigned int> const& child,
                                                            unsigned int child_loop_start);

// Where parent shows INVALID_EVENT and child does not: the positions at which
// child gets an INVALID_EVENT inserted.
std::vector<AlignmentPosition> compute_simple_invalid_event_alignment(std::vector<unsigned int> const& parent,
                                                                      std::vector<unsigned int> const& child,
                                                                      unsigned int parent_loop_start);

// The steps taken from start, wrapping from the end of the trace back to
// start, until n visible events were passed; 0 when n is 0 or the part from
// start holds no visible event.
unsigned int compute_loop_shift(std::vector<unsigned int> const& trace, unsigned int start, unsigned int n);

} // namespace Corvane
