#pragma once

// The sequential composition P ; Q: P runs, and its termination becomes an
// internal step after which Q runs. The only process with arguments that start
// on that also has a recursive high-level form.

#include "csp/binary_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see BinaryProcess for threads.
class SequentialCompositionProcess : public BinaryProcess {
public:
    SequentialCompositionProcess() = default;
    SequentialCompositionProcess(ProcessPtr const& left, ProcessPtr const& right) : BinaryProcess(left, right) {}

    ProcessPtr clone(bool deep) const override { return clone_binary(*this, deep); }
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    // Over P's alphabet: its events keep this very process, its tick becomes tau to Q.
    void visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                      HighLevelTransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    std::uint8_t kind() const override { return SequentialCompositionProcessKind; }
    void pretty_print_operator(SessionPrinter& printer) const override { printer << " ; "; }
    void pretty_print_operator_description(SessionPrinter& printer) const override
    {
        printer << "Sequential Composition";
    }
    PrintingInformation pretty_print_information() const override { return {3, PrettyPrinter::Right}; }

    RecursionType recursion_type() const override { return Static; }
    bool allows_recursion(unsigned int argument) const override { return argument == 1; }
    bool process_state(unsigned int argument) const override { return argument == 0; }
    EventType discarded_by(unsigned int) const override { return NoEvents; }
    EventType turned_on_by(unsigned int) const override { return Tau; }
    bool preferred_compilation_level(bool some_argument_is_not_low_level) const override
    {
        return some_argument_is_not_low_level;
    }

protected:
    std::uint64_t hash_seed() const override { return 3853; }
};

} // namespace Corvane::ProcessCompiler::CSP
