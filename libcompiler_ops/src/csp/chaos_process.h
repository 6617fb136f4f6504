#pragma once

// CHAOS(A): may at any moment stop by an internal step, or by another offer
// every event of A as an external choice and come back to itself after it.

#include "csp/set_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see SetProcess for threads. Its
// successors are new objects on every visit (apart from STOP).
class ChaosProcess : public SetProcess {
public:
    explicit ChaosProcess(BitSet const& events) : SetProcess(events) {}
    ChaosProcess(Session& session, EventSet const& events) : SetProcess(session, events) {}

    ProcessPtr clone(bool) const override { return new ChaosProcess(events()); }
    // (tau, STOP), then (tau, the external choice of e -> this chaos for each e of the set).
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    std::uint8_t kind() const override { return ChaosProcessKind; }
    // Stops the program: the compiler never asks.
    bool is_commutative() const override;

protected:
    char const* name() const override { return "CHAOS"; }
    char const* description() const override { return "Chaos over event set:"; }
    std::uint64_t hash_seed() const override { return 6203; }
};

} // namespace Corvane::ProcessCompiler::CSP
