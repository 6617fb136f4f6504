#pragma once

// The chase compression: a chased process follows internal moves instead of
// offering them, so its machine has no tau transitions where the argument
// could choose one. Its machine is built lazily by the engine's chase operator;
// before that a chased process explores through the compression's own
// transitions.

#include "compressions/simple_compression.h"

namespace Corvane::ProcessCompiler {

// The shared chase compression (Chase()). Immutable: any thread may use it.
class Chase_ : public ChaseCompression {
public:
    // With a tau among the process's transitions, the chase of the first such
    // target, its visible transitions dropped; otherwise the process's own
    // transitions, each leading to the chase of the successor. A cycle of first
    // taus makes the state divergent: it then offers only a tau to itself, as
    // the engine's chase machine does for the same process.
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           ProcessPtr const& process) const override;
};

} // namespace Corvane::ProcessCompiler
