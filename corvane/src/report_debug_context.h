#pragma once

// The debug context through which both reports divide counterexamples and
// reveal hidden events: the engine's eliding context over the counterexample's
// roots (SPEC and implementation, or the property's one behaviour),
// which hides the levels of machines that only wrap one machine.

#include <memory>

#include "refinement/counterexamples/behaviour_debug_context.h"

namespace Corvane {

class Counterexample;

// A new context over copies of the counterexample's roots, not yet initialised;
// owned by the caller, used by one thread.
std::unique_ptr<BehaviourDebugContext> make_report_debug_context(Counterexample const& counterexample);

} // namespace Corvane
