#pragma once

// The base of the tests' processes without arguments: the compiler's answers
// for a guarded leaf, which every such test process gives alike, and nothing
// printed for an operator it does not have.

#include "processes/process.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::Testing {

// Immutable once made; any thread may ask it.
class LeafTestProcess : public CompilableProcess {
public:
    bool operator!=(Process const& other) const override { return !(*this == other); }
    void pretty_print_operator(SessionPrinter&) const override {}
    void pretty_print_operator_description(SessionPrinter&) const override {}
    PrintingInformation pretty_print_information() const override { return {0, PrettyPrinter::NonAssociative}; }
    bool pretty_print_is_same_operator(Process const&) const override { return false; }

    RecursionType recursion_type() const override { return Guarded; }
    bool allows_recursion(unsigned int) const override { return true; }
    bool process_state(unsigned int) const override { return true; }
    EventType discarded_by(unsigned int) const override { return NoEvents; }
    EventType turned_on_by(unsigned int) const override { return NoEvents; }
    bool preferred_compilation_level(bool) const override { return false; }
    bool is_commutative() const override { return false; }
    unsigned int argument_count() const override { return 0; }
    ProcessPtr const& argument(unsigned int) const override { panic("A leaf test process has no arguments."); }
    void set_arguments(FixedArray<ProcessPtr> const&) override {}
};

} // namespace Corvane::ProcessCompiler::Testing
