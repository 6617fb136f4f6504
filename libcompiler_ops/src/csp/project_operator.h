#pragma once

// Projection of P onto A: every event outside A becomes tau, except
// termination, which stays visible.

#include "csp/concealing_operator.h"
#include "processes/event_set.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made; any thread may use it.
class ProjectOperator : public ConcealingOperator {
public:
    explicit ProjectOperator(BitSet const& events) : ConcealingOperator(events) {}
    ProjectOperator(Session& session, EventSet const& events);

    std::uint8_t operator_kind() const override { return ProjectOperatorKind; }
    void pretty_print_description(SessionPrinter& printer) const override;

protected:
    unsigned int seen_as(unsigned int event) const override;
    std::uint64_t hash_seed() const override { return 6299; }
    Symbol symbol() const override { return {" |\\ ", "", " |\\ \u2026"}; }
};

} // namespace Corvane::ProcessCompiler::CSP
