#pragma once

// The base of hiding and projection: one argument whose events are reported
// under the name the operator gives them (the event itself or tau), the
// successor staying under the operator. Termination is not special here.

#include "csp/set_operator.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made; any thread may use it.
class ConcealingOperator : public SetOperator {
public:
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override;
    // One format: each event of the argument's alphabet under its new name.
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const override;
    PrintingInformation pretty_print_information() const override { return {10, PrettyPrinter::Left}; }

protected:
    using SetOperator::SetOperator;

    // What the argument's event is reported as.
    virtual unsigned int seen_as(unsigned int event) const = 0;
};

} // namespace Corvane::ProcessCompiler::CSP
