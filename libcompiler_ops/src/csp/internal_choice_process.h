#pragma once

// The internal choice of any number of processes: the process picks one
// argument by an internal step. The choice of no arguments behaves as STOP.

#include "csp/nary_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see NaryProcess for threads.
class InternalChoiceProcess : public NaryProcess {
public:
    explicit InternalChoiceProcess(unsigned int n) : NaryProcess(n) {}
    explicit InternalChoiceProcess(Arguments const& arguments) : NaryProcess(arguments) {}

    ProcessPtr clone(bool deep) const override;
    bool needs_memoisation() const override { return false; }
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    // One tau to each argument, which starts afresh.
    void visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                      HighLevelTransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    std::uint8_t kind() const override { return InternalChoiceProcessKind; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter& printer) const override;
    void pretty_print_operator_description(SessionPrinter& printer) const override;
    PrintingInformation pretty_print_information() const override { return information_unless_empty(7); }

    RecursionType recursion_type() const override { return Guarded; }
    bool process_state(unsigned int) const override { return false; }
    EventType discarded_by(unsigned int argument) const override;
    EventType turned_on_by(unsigned int) const override { return Tau; }
    bool preferred_compilation_level(bool some_argument_is_not_low_level) const override
    {
        return some_argument_is_not_low_level;
    }
    bool is_commutative() const override { return true; }

protected:
    std::uint64_t hash_seed() const override { return 1801; }
};

} // namespace Corvane::ProcessCompiler::CSP
