#pragma once

// Generalised parallel, P [| A |] Q and its n-ary form: every argument takes
// part in each event of A, and in termination, which the operator adds to A;
// every other event is performed by one argument alone. The parallel of no
// arguments behaves as SKIP.

#include "csp/set_operator.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made; any thread may use it.
class GeneralisedParallelOperator : public SetOperator {
public:
    // The synchronised events are `events` with TICK.
    explicit GeneralisedParallelOperator(BitSet const& events);

    std::uint8_t operator_kind() const override { return GeneralisedParallelOperatorKind; }
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override;
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    bool is_commutative() const override { return true; }
    void pretty_print_description(SessionPrinter& printer) const override;
    void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const override;
    PrintingInformation pretty_print_information() const override { return {8, PrettyPrinter::NonAssociative}; }
    bool pretty_print_is_same_operator(Operator const& other) const override { return *this == other; }

protected:
    std::uint64_t hash_seed() const override { return 1361; }
    Symbol symbol() const override { return {" [| ", " |] ", " [|\u2026|] "}; }
};

} // namespace Corvane::ProcessCompiler::CSP
