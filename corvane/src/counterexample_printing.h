#pragma once

// How the human-readable report prints one counterexample: its title, the
// SPEC side (the trace and what the SPEC process could do after it) and the implementation's or machine's behaviour, divided or with its
// hidden events revealed where the report's mode asks for it.

#include <vector>

#include "output_mode.h"
#include "pretty_printer/session_printer.h"

namespace Corvane {
class Behaviour;
class Counterexample;
class Node;
} // namespace Corvane

namespace Corvane::PrettyPrinter {

// The last node of the behaviour's path that is known; null when none is.
Node const* final_node(Behaviour const& behaviour);
// From the printer's indentation, which it leaves as it found it.
ProcessCompiler::SessionPrinter& pretty_print_counterexample(ProcessCompiler::SessionPrinter& printer,
                                                             Counterexample const& counterexample,
                                                             AssertionResultSerialiser::CounterexampleMode mode);
// The SPEC side of a refinement counterexample of the type code.
void pretty_print_spec_behaviour(ProcessCompiler::SessionPrinter& printer, unsigned int type,
                                 Behaviour const& behaviour);

} // namespace Corvane::PrettyPrinter
