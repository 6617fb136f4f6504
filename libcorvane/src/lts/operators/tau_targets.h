#pragma once

// The tau transitions of an explicit machine's table on their own: each
// state's tau targets side by side, in the order of the table. A tau closure
// reads four bytes a transition, with no other events to pass over, so that
// the closures of a normalisation touch a fraction of the table's memory.

#include <cstdint>
#include <vector>

#include <boost/core/noinit_adaptor.hpp>

#include "lts/tabular_enumerated_machine.h"

namespace Corvane {

class TauTargets {
public:
    TauTargets() = default;
    // Read from the table of the given states (their transitions sorted by
    // event in each row), ranges of states side by side on up to threads threads.
    TauTargets(TabularEnumeratedMachine::CompactTransition const* transitions, unsigned int const* offsets,
               unsigned int states, unsigned int threads);

    // True when the table has no tau transition: then nothing else is kept,
    // and offsets, begin and end are not to be read.
    bool empty() const { return targets_.empty(); }
    // Where each state's targets start, and one past the last state's end.
    unsigned int const* offsets() const { return offsets_.data(); }
    unsigned int const* targets() const { return targets_.data(); }
    unsigned int const* begin(unsigned int state) const { return targets_.data() + offsets_[state]; }
    unsigned int const* end(unsigned int state) const { return targets_.data() + offsets_[state + 1]; }

private:
    using Array = std::vector<unsigned int, boost::noinit_adaptor<std::allocator<unsigned int>>>;
    Array offsets_;
    Array targets_;
};

} // namespace Corvane
