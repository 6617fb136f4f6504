#pragma once

// The interleaving of any number of processes: each argument performs its
// events on its own, and the whole terminates once, when every argument can
// terminate. The interleaving of no arguments is SKIP.

#include "csp/nary_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see NaryProcess for threads. The state of
// a visit (which arguments terminate) is local to the call.
class InterleaveProcess : public NaryProcess {
public:
    explicit InterleaveProcess(unsigned int n) : NaryProcess(n) {}
    explicit InterleaveProcess(Arguments const& arguments) : NaryProcess(arguments) {}
    InterleaveProcess(Arguments const& arguments, unsigned int i, ProcessPtr const& replacement)
        : NaryProcess(arguments, i, replacement)
    {}

    ProcessPtr clone(bool deep) const override;
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    std::uint8_t kind() const override { return InterleaveProcessKind; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter& printer) const override;
    void pretty_print_operator_description(SessionPrinter& printer) const override;
    PrintingInformation pretty_print_information() const override { return information_unless_empty(9); }

    RecursionType recursion_type() const override { return Static; }
    bool allows_recursion(unsigned int) const override { return false; }
    bool process_state(unsigned int) const override { return true; }
    EventType discarded_by(unsigned int) const override { return NoEvents; }
    EventType turned_on_by(unsigned int argument) const override;
    bool preferred_compilation_level(bool) const override { return true; }
    bool is_commutative() const override { return true; }

protected:
    std::uint64_t hash_seed() const override { return 2273; }
};

} // namespace Corvane::ProcessCompiler::CSP
