#pragma once

// Synchronising external choice, P [+ A +] Q and its n-ary form: the events
// of A are performed by all arguments together and leave the choice open, tau
// moves one argument, and any other visible event resolves the choice for the
// argument that performs it. The choice of no arguments behaves as STOP.

#include "csp/set_operator.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made; any thread may use it.
class SynchronisingExternalChoiceOperator : public SetOperator {
public:
    explicit SynchronisingExternalChoiceOperator(BitSet const& events) : SetOperator(events) {}

    std::uint8_t operator_kind() const override { return SynchronisingExternalChoiceOperatorKind; }
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override;
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    RecursionType recursion_type() const override { return Discarding; }
    bool allows_recursion(unsigned int) const override { return true; }
    bool preferred_compilation_level(bool some_argument_is_not_low_level) const override
    {
        return some_argument_is_not_low_level;
    }
    void pretty_print_description(SessionPrinter& printer) const override;
    void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const override;
    PrintingInformation pretty_print_information() const override { return {6, PrettyPrinter::Left}; }
    bool pretty_print_is_same_operator(Operator const& other) const override { return *this == other; }

protected:
    std::uint64_t hash_seed() const override { return 4909; }
    Symbol symbol() const override { return {" [+ ", " +] ", " [+\u2026+] "}; }
};

} // namespace Corvane::ProcessCompiler::CSP
