#pragma once

// A compression applied to one process. Its machine is the argument's machine
// compressed by the compression's engine operator; before that it explores
// through the compression.

#include "compressions/compression.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {

// Shared through intrusive pointers; once its argument is set it never changes
// again, so any thread may explore, compare or print it.
class CompressedProcess : public CompilableProcess {
public:
    // The process may be null until set_arguments.
    CompressedProcess(CompressionPtr const& compression, ProcessPtr const& process);

    CompressionPtr const& compression() const { return compression_; }

    ProcessPtr clone(bool deep) const override;
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    // A compressed process is never a format of a high-level machine.
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const&) const override { return nullptr; }
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t kind() const override { return 8; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter& printer) const override;
    void pretty_print_operator_description(SessionPrinter& printer) const override;
    PrintingInformation pretty_print_information() const override { return {0, PrettyPrinter::NonAssociative}; }
    bool pretty_print_is_same_operator(Process const& other) const override { return other.kind() == 8; }

    RecursionType recursion_type() const override;
    bool allows_recursion(unsigned int) const override { return false; }
    bool process_state(unsigned int) const override { return true; }
    EventType discarded_by(unsigned int) const override { return NoEvents; }
    EventType turned_on_by(unsigned int argument) const override;
    bool preferred_compilation_level(bool) const override { return true; }
    bool is_commutative() const override;
    unsigned int argument_count() const override { return 1; }
    ProcessPtr const& argument(unsigned int) const override { return argument_; }
    void set_arguments(FixedArray<ProcessPtr> const& arguments) override { argument_ = arguments[0]; }

private:
    CompressionPtr compression_;
    ProcessPtr argument_;
};

} // namespace Corvane::ProcessCompiler
