#pragma once

// Hiding, P \ A: every event of A becomes tau.

#include "csp/concealing_operator.h"
#include "processes/event_set.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made; any thread may use it.
class HideOperator : public ConcealingOperator {
public:
    explicit HideOperator(BitSet const& events) : ConcealingOperator(events) {}
    HideOperator(Session& session, EventSet const& events);

    std::uint8_t operator_kind() const override { return HideOperatorKind; }
    void pretty_print_description(SessionPrinter& printer) const override;

protected:
    unsigned int seen_as(unsigned int event) const override;
    std::uint64_t hash_seed() const override { return 1579; }
    Symbol symbol() const override { return {" \\ ", "", " \\ \u2026"}; }
};

} // namespace Corvane::ProcessCompiler::CSP
