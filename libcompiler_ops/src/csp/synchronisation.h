#pragma once

// The enumeration of transitions on which several arguments of an operator
// synchronise: each argument's waiting transitions are gathered into a list,
// the lists are sorted by event once, and every choice of one transition per
// argument on a common event is reported as one transition of the operator,
// leading to a new operator process over the chosen successors (or, for a
// termination, to STOP).

#include <utility>
#include <vector>

#include "lts/bit_set.h"
#include "lts/fixed_array.h"
#include "processes/operator.h"

namespace Corvane::ProcessCompiler::CSP {

// One list per argument of (event, successor) pairs, in the order the argument reported them.
using SyncVectors = FixedArray<std::vector<std::pair<unsigned int, ProcessPtr>>>;

// Sorts each list by event alone; pairs of one event keep their order.
void sort_sync_vectors(SyncVectors& lists);

// Reports one transition on `event` for every choice of one pair from each
// argument's range [starts[i], ends[i]) of its list, the last argument
// varying fastest. `arguments` gives only the number of arguments (at least
// one); `successors` and `positions` are working arrays of that length, which
// the caller reuses. False when the visitor stopped the enumeration.
bool cart_product(FixedArray<ProcessPtr> const& arguments, SyncVectors const& lists,
                  FixedArray<unsigned int> const& starts, FixedArray<unsigned int> const& ends,
                  FixedArray<ProcessPtr>& successors, FixedArray<unsigned int>& positions,
                  Process::TransitionVisitor visitor, unsigned int event, OperatorPtr const& op);

// Every synchronised transition of all arguments on the events of `sync`, in
// increasing order of event; the lists must be sorted. Each list is walked
// once, forward. False when the visitor stopped the enumeration.
bool cart_product_synchronised_events(BitSet const& sync, SyncVectors const& lists,
                                      FixedArray<ProcessPtr> const& arguments, Process::TransitionVisitor visitor,
                                      OperatorPtr const& op);

} // namespace Corvane::ProcessCompiler::CSP
