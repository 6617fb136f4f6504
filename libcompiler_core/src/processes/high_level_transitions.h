#pragma once

// Helpers for the high-level forms of operators: the formats in which one
// component runs alone or the process has stopped, and the one answer of
// classes that cannot be compiled as recursive high-level machines.

#include <deque>

#include "lts/bit_set.h"
#include "lts/high_level_machine.h"

namespace Corvane::ProcessCompiler {

// Makes the existing format number `format` the one in which `component`
// runs alone and unchanged: one rule per event of `events`, in ascending
// order, each performing the event in the component and keeping the format.
void make_identity_format(std::deque<HighLevelMachine::UnCompiledFormat>& formats, unsigned int format,
                          BitSet const& events, unsigned int component);

// Nothing to do: a format without components or rules is a stopped process.
inline void make_stop_format(std::deque<HighLevelMachine::UnCompiledFormat>&, unsigned int)
{}

// Stops the program: the caller's operator has no recursive high-level form.
[[noreturn]] void recursive_high_level_unsupported();

} // namespace Corvane::ProcessCompiler
