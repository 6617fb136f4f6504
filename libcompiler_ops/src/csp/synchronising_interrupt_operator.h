#pragma once

// Synchronising interrupt, P /+ A +\ Q: P runs; the events of A are performed
// by P and Q together; a visible event of Q outside A discards P; the
// termination of either ends the process.

#include "csp/set_operator.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made; any thread may use it.
class SynchronisingInterruptOperator : public SetOperator {
public:
    explicit SynchronisingInterruptOperator(BitSet const& events) : SetOperator(events) {}

    std::uint8_t operator_kind() const override { return SynchronisingInterruptOperatorKind; }
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override;
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    RecursionType recursion_type() const override { return Discarding; }
    bool allows_recursion(unsigned int argument) const override { return argument == 1; }
    EventType discarded_by(unsigned int argument) const override { return argument == 1 ? Visible : NoEvents; }
    void pretty_print_description(SessionPrinter& printer) const override;
    void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const override;
    PrintingInformation pretty_print_information() const override { return {5, PrettyPrinter::Left}; }
    bool pretty_print_is_same_operator(Operator const& other) const override { return *this == other; }

protected:
    std::uint64_t hash_seed() const override { return 5419; }
    Symbol symbol() const override { return {" /+ ", " +\\ ", " /+\u2026+\\ "}; }
};

} // namespace Corvane::ProcessCompiler::CSP
