#pragma once

// The sliding choice (timeout) P [> Q: P is offered, and the process may slide
// by an internal step into Q at any moment; a visible event or termination of
// P first resolves the choice for P.

#include "csp/binary_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see BinaryProcess for threads.
class SlidingChoiceProcess : public BinaryProcess {
public:
    SlidingChoiceProcess() = default;
    SlidingChoiceProcess(ProcessPtr const& left, ProcessPtr const& right) : BinaryProcess(left, right) {}

    ProcessPtr clone(bool deep) const override { return clone_binary(*this, deep); }
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    std::uint8_t kind() const override { return SlidingChoiceProcessKind; }
    void pretty_print_operator(SessionPrinter& printer) const override { printer << " [> "; }
    void pretty_print_operator_description(SessionPrinter& printer) const override { printer << "Sliding Choice"; }
    PrintingInformation pretty_print_information() const override { return {4, PrettyPrinter::Left}; }

    RecursionType recursion_type() const override { return Discarding; }
    bool allows_recursion(unsigned int) const override { return true; }
    bool process_state(unsigned int argument) const override { return argument == 0; }
    EventType discarded_by(unsigned int) const override { return Visible; }
    EventType turned_on_by(unsigned int) const override { return Tau; }
    bool preferred_compilation_level(bool some_argument_is_not_low_level) const override
    {
        return some_argument_is_not_low_level;
    }

protected:
    std::uint64_t hash_seed() const override { return 4127; }
};

} // namespace Corvane::ProcessCompiler::CSP
