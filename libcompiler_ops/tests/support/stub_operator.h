/*
 * A do-nothing operator from which test operators derive and override just the answers they need.
 * Its answers depend on no stored state, and its visits and printing leave their callbacks and
 * printer untouched.
 */
#pragma once

// An operator with no transitions and fixed answers, equal only to itself:
// the base of the small operators that tests and benchmarks drive the
// synchronisation helpers through.

#include "processes/operator.h"
#include "processes/operator_process.h"

namespace Corvane::ProcessCompiler::Testing {

// Immutable; any thread may use it.
class StubOperator : public Operator {
public:
    // Compares addresses, so two separate instances differ even though they behave alike.
    bool operator==(Operator const& other) const override { return &other == this; }
    bool operator!=(Operator const& other) const override { return &other != this; }
    // A constant agrees with any equality a derived operator may define; unequal operators merely
    // share a hash.
    std::uint64_t hash_code() const override { return 1; }
    // Borrows an existing kind, so the kind alone does not tell a stub from a real generalised
    // parallel operator.
    std::uint8_t operator_kind() const override { return GeneralisedParallelOperatorKind; }
    bool visit_transitions(NamedProcessSource const&, Process::TransitionVisitor const&,
                           Arguments const&) const override
    {
        // The visitor is not called; true is also what the visitor in transitions_of returns to
        // carry on.
        return true;
    }
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const&) const override { return nullptr; }
    RecursionType recursion_type() const override { return Static; }
    bool allows_recursion(unsigned int) const override { return false; }
    bool process_state(unsigned int) const override { return true; }
    EventType discarded_by(unsigned int) const override { return NoEvents; }
    EventType turned_on_by(unsigned int) const override { return NoEvents; }
    bool preferred_compilation_level(bool) const override { return true; }
    bool is_commutative() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer; }
    void pretty_print_description(SessionPrinter&) const override {}
    void pretty_print_operator_process(SessionPrinter&, OperatorProcess const&) const override {}
    PrintingInformation pretty_print_information() const override { return {8, PrettyPrinter::Left}; }
    bool pretty_print_is_same_operator(Operator const& other) const override { return &other == this; }
};

} // namespace Corvane::ProcessCompiler::Testing
