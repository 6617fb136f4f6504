#pragma once

// The interrupt P /\ Q: P runs until Q takes over by a visible event or by
// terminating; internal steps of Q leave P running, and P's termination ends
// the whole process.

#include "csp/binary_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see BinaryProcess for threads.
class InterruptProcess : public BinaryProcess {
public:
    InterruptProcess() = default;
    InterruptProcess(ProcessPtr const& left, ProcessPtr const& right) : BinaryProcess(left, right) {}

    ProcessPtr clone(bool deep) const override { return clone_binary(*this, deep); }
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    std::uint8_t kind() const override { return InterruptProcessKind; }
    void pretty_print_operator(SessionPrinter& printer) const override { printer << " /\\ "; }
    void pretty_print_operator_description(SessionPrinter& printer) const override { printer << "Interrupt"; }
    PrintingInformation pretty_print_information() const override { return {5, PrettyPrinter::Left}; }

    RecursionType recursion_type() const override { return Discarding; }
    bool allows_recursion(unsigned int argument) const override { return argument == 1; }
    bool process_state(unsigned int) const override { return true; }
    EventType discarded_by(unsigned int argument) const override { return argument == 0 ? NoEvents : Visible; }
    EventType turned_on_by(unsigned int argument) const override;
    bool preferred_compilation_level(bool) const override { return true; }

protected:
    std::uint64_t hash_seed() const override { return 2029; }
};

} // namespace Corvane::ProcessCompiler::CSP
