#pragma once

// Linked parallel, P [a <-> b, …] Q: an event a of P and the event b of Q that
// a link pairs with it happen together, as tau; events of P that are left ends
// of no link and events of Q that are right ends of no link are performed
// alone. The operator adds the link (tick <-> tick): the two terminate together.

#include <cstdint>
#include <utility>

#include "lts/bit_set.h"
#include "lts/fixed_array.h"
#include "csp/static_operator.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made (apart from the hash cache); any thread may use it.
class LinkedParallelOperator : public StaticOperator {
public:
    using Links = FixedArray<std::pair<unsigned int, unsigned int>>;

    // (left event, right event) pairs, in order; (TICK, TICK) is added last.
    explicit LinkedParallelOperator(Links const& links);

    Links const& links() const { return links_; }

    bool operator==(Operator const& other) const override;
    bool operator!=(Operator const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t operator_kind() const override { return LinkedParallelOperatorKind; }
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override;
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_description(SessionPrinter& printer) const override;
    void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const override;
    PrintingInformation pretty_print_information() const override { return {8, PrettyPrinter::NonAssociative}; }
    bool pretty_print_is_same_operator(Operator const& other) const override
    {
        return other.operator_kind() == LinkedParallelOperatorKind;
    }

private:
    Links links_;
    BitSet left_events_;
    BitSet right_events_;
};

} // namespace Corvane::ProcessCompiler::CSP
