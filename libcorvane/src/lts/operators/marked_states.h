#pragma once

// Reading a set of states off a table of marks: a bit a state, 64 states a word.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "runtime/fatal_error.h"

namespace Corvane {

// Writes the states marked in the words low to high - 1 of marks to out in
// ascending order and clears those words; returns out past the last state.
template <class Output>
inline Output take_marked_states(std::uint64_t* marks, std::size_t low, std::size_t high, Output out)
{
    for (std::size_t word = low; word < high; ++word)
        for (std::uint64_t bits = std::exchange(marks[word], 0); bits != 0; bits &= bits - 1)
            *out++ = static_cast<unsigned int>(word * 64 + static_cast<unsigned int>(std::countr_zero(bits)));
    return out;
}

// The same into the room from out to last, which the marked states must
// fill exactly.
inline void take_marked_states_into(std::uint64_t* marks, std::size_t low, std::size_t high, unsigned int* out,
                                    unsigned int* last)
{
    CORVANE_ASSERT(take_marked_states(marks, low, high, out) == last);
}

} // namespace Corvane
