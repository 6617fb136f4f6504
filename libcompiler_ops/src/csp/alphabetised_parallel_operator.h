#pragma once

// Alphabetised parallel, P [A || B] Q and its replicated form: each argument
// may perform only the events of its own alphabet (and tau), and an event is
// performed jointly by exactly the arguments whose alphabets hold it.
// Termination, added to every alphabet, is joint; the parallel of no
// arguments behaves as SKIP.

#include <cstdint>
#include <vector>

#include "lts/bit_set.h"
#include "lts/fixed_array.h"
#include "csp/static_operator.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made (apart from the hash cache); any thread may use it.
class AlphabetisedParallelOperator : public StaticOperator {
public:
    // One alphabet per argument; TICK is added to each.
    explicit AlphabetisedParallelOperator(std::vector<BitSet> const& alphabets);

    FixedArray<BitSet> const& alphabets() const { return alphabets_; }

    bool operator==(Operator const& other) const override;
    bool operator!=(Operator const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t operator_kind() const override { return AlphabetisedParallelOperatorKind; }
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override;
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    bool is_commutative() const override { return true; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_description(SessionPrinter& printer) const override;
    void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const override;
    PrintingInformation pretty_print_information() const override { return {8, PrettyPrinter::NonAssociative}; }
    bool pretty_print_is_same_operator(Operator const& other) const override
    {
        return other.operator_kind() == AlphabetisedParallelOperatorKind;
    }
    void check_argument_count(unsigned long count) const override;

private:
    BitSet all_events_;
    FixedArray<BitSet> alphabets_;
};

} // namespace Corvane::ProcessCompiler::CSP
