#pragma once

// RUN(A): may always perform any event of A and stays the same process.

#include "csp/set_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see SetProcess for threads.
class RunProcess : public SetProcess {
public:
    explicit RunProcess(BitSet const& events) : SetProcess(events) {}
    RunProcess(Session& session, EventSet const& events) : SetProcess(session, events) {}

    ProcessPtr clone(bool) const override { return new RunProcess(events()); }
    // Each event of the set, in increasing order, back to this very object.
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    std::uint8_t kind() const override { return RunProcessKind; }
    bool is_commutative() const override { return false; }

protected:
    char const* name() const override { return "RUN"; }
    char const* description() const override { return "Run over event set:"; }
    std::uint64_t hash_seed() const override { return 6733; }
};

} // namespace Corvane::ProcessCompiler::CSP
