#pragma once

// The base of the two prefix processes: one argument that is off when the
// process starts and is switched on by a visible event, which makes recursion
// through it safe. Holds the argument and the compiler's answers about it.

#include "processes/process.h"

namespace Corvane::ProcessCompiler::CSP {

// Holds one reference to its argument, which is set while a tree is assembled
// by one thread; a complete process never changes again, so any thread may
// explore, compare, hash or print it.
class GuardedProcess : public CompilableProcess {
public:
    ProcessPtr const& destination() const { return argument_; }

    bool needs_memoisation() const override { return false; }
    bool pretty_print_is_same_operator(Process const& other) const override { return other.kind() == kind(); }
    PrintingInformation pretty_print_information() const override { return {2, PrettyPrinter::Right}; }
    void pretty_print_operator(SessionPrinter& printer) const override { printer << "->"; }

    RecursionType recursion_type() const override { return Guarded; }
    bool allows_recursion(unsigned int) const override { return true; }
    bool process_state(unsigned int) const override { return false; }
    EventType discarded_by(unsigned int argument) const override;
    EventType turned_on_by(unsigned int) const override { return Visible; }
    bool preferred_compilation_level(bool) const override { return false; }
    unsigned int argument_count() const override { return 1; }
    ProcessPtr const& argument(unsigned int) const override { return argument_; }
    // Item 0 becomes the argument; further items are not read.
    void set_arguments(FixedArray<ProcessPtr> const& arguments) override;

protected:
    explicit GuardedProcess(ProcessPtr const& argument) : argument_(argument) {}

    // Whether the arguments are equal; a null argument equals only a null one.
    bool same_argument(GuardedProcess const& other) const;
    // The argument's hash mixed into the process's own part, 0 standing for a null argument.
    std::uint64_t hash_with_argument(std::uint64_t own) const;
    // The argument's deep clone, or null when the clone is shallow.
    ProcessPtr cloned_argument(bool deep) const { return deep ? argument_->clone(true) : nullptr; }
    // " -> " and then, unless the print is brief, the argument in brackets where needed.
    void pretty_print_continuation(SessionPrinter& printer) const;

private:
    ProcessPtr argument_;
};

} // namespace Corvane::ProcessCompiler::CSP
