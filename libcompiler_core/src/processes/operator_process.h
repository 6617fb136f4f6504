#pragma once

// A compiler operator applied to a fixed number of argument processes: how
// every CSP operator with process arguments reaches the compiler. The process
// holds the arguments and hands every question to its operator.

#include <utility>

#include "processes/operator.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {

// Shared through intrusive pointers. Its arguments are set while a tree is
// assembled, by one thread; a complete operator process has no null argument
// and never changes again, so any thread may explore, compare or print it.
class OperatorProcess : public CompilableProcess {
public:
    using Arguments = Operator::Arguments;

    // n null arguments, to be set later.
    OperatorProcess(OperatorPtr const& op, unsigned int n);
    OperatorProcess(OperatorPtr const& op, Arguments const& arguments);
    OperatorProcess(OperatorPtr const& op, ProcessPtr const& p);
    OperatorProcess(OperatorPtr const& op, ProcessPtr const& p, ProcessPtr const& q);
    // A copy of the arguments with argument i replaced by p.
    OperatorProcess(OperatorPtr const& op, Arguments const& arguments, unsigned int i, ProcessPtr const& p);

    OperatorPtr const& process_operator() const { return operator_; }
    std::pair<ProcessPtr const*, ProcessPtr const*> arguments() const { return {arguments_.begin(), arguments_.end()}; }
    void set_argument(unsigned int i, ProcessPtr const& p);

    ProcessPtr clone(bool deep) const override;
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    void visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                      HighLevelTransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t kind() const override { return OperatorProcessKind; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter& printer) const override;
    void pretty_print_operator_description(SessionPrinter& printer) const override;
    PrintingInformation pretty_print_information() const override;
    bool pretty_print_is_same_operator(Process const& other) const override;

    RecursionType recursion_type() const override;
    bool allows_recursion(unsigned int argument) const override;
    bool process_state(unsigned int argument) const override;
    EventType discarded_by(unsigned int argument) const override;
    EventType turned_on_by(unsigned int argument) const override;
    bool preferred_compilation_level(bool some_argument_is_not_low_level) const override;
    bool is_commutative() const override;
    unsigned int argument_count() const override { return static_cast<unsigned int>(arguments_.size()); }
    ProcessPtr const& argument(unsigned int i) const override { return arguments_[i]; }
    // Positions 0 to the array's length - 1; the array may not be longer than the process's.
    void set_arguments(Arguments const& arguments) override;

private:
    OperatorPtr operator_;
    Arguments arguments_;
};

} // namespace Corvane::ProcessCompiler
