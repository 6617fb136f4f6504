#pragma once

// Renaming, P [[a <- b, …]]: P runs unchanged but each of its events is
// reported under every new name the map gives it (an event the map does not
// mention keeps its name); termination ends the process.

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "lts/fixed_array.h"
#include "csp/static_operator.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made; its hash is computed when it is made. Any thread may use it.
class RenameOperator : public StaticOperator {
public:
    // (old event, new event) pairs; a pair given twice is held twice.
    explicit RenameOperator(FixedArray<std::pair<unsigned int, unsigned int>> const& pairs);

    // Equal as multimaps: for each old event the same new events, in any order.
    bool operator==(Operator const& other) const override;
    bool operator!=(Operator const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t operator_kind() const override { return RenameOperatorKind; }
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override;
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    // The pairs in the order of their events' values, by old event then new.
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    // The map's lines, sorted as texts.
    void pretty_print_description(SessionPrinter& printer) const override;
    void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const override;
    PrintingInformation pretty_print_information() const override { return {1, PrettyPrinter::Left}; }
    bool pretty_print_is_same_operator(Operator const& other) const override
    {
        return other.operator_kind() == RenameOperatorKind;
    }

private:
    struct Identity {
        std::size_t operator()(unsigned int event) const { return event; }
    };

    // Over the pairs sorted, so that equal maps hash alike whatever the order they were given in.
    std::uint64_t compute_hash() const;

    std::unordered_multimap<unsigned int, unsigned int, Identity> map_;
};

} // namespace Corvane::ProcessCompiler::CSP
