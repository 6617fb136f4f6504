#pragma once

// The external choice of any number of processes: the environment chooses by
// the first visible event or termination; internal steps of an argument keep
// the choice open. The choice of no arguments is STOP.

#include "csp/nary_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see NaryProcess for threads.
class ExternalChoiceProcess : public NaryProcess {
public:
    explicit ExternalChoiceProcess(unsigned int n) : NaryProcess(n) {}
    explicit ExternalChoiceProcess(Arguments const& arguments) : NaryProcess(arguments) {}
    ExternalChoiceProcess(Arguments const& arguments, unsigned int i, ProcessPtr const& replacement)
        : NaryProcess(arguments, i, replacement)
    {}

    ProcessPtr clone(bool deep) const override;
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    std::uint8_t kind() const override { return ExternalChoiceProcessKind; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter& printer) const override;
    void pretty_print_operator_description(SessionPrinter& printer) const override;
    PrintingInformation pretty_print_information() const override { return information_unless_empty(6); }

    RecursionType recursion_type() const override { return Discarding; }
    bool process_state(unsigned int) const override { return true; }
    EventType discarded_by(unsigned int) const override { return Visible; }
    EventType turned_on_by(unsigned int argument) const override;
    bool preferred_compilation_level(bool some_argument_is_not_low_level) const override
    {
        return some_argument_is_not_low_level;
    }
    bool is_commutative() const override { return true; }

protected:
    std::uint64_t hash_seed() const override { return 1171; }
};

} // namespace Corvane::ProcessCompiler::CSP
