#pragma once

// How a compiler assertion becomes an engine assertion. Only what the
// compiler's errors need is here: a strategy is shared and prints itself (as
// "standard", for instance); the strategies and their compile operations build
// on this base.

#include "pretty_printer/session_printer.h"
#include "runtime/atomic_reference_counted.h"

namespace Corvane::ProcessCompiler {

// Shared through intrusive pointers; strategies hold no per-check state, so
// any thread may use one.
class AssertionStrategy : public SessionPrintable, public AtomicReferenceCounted {
};

} // namespace Corvane::ProcessCompiler
