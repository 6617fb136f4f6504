#pragma once

// The operator of an operator process: what a CSP operator such as parallel
// composition or hiding does to any argument processes it is applied to. The
// operator process holds the arguments; the operator answers every question
// the compiler asks of the process. Not to be confused with Corvane::Operator,
// the engine's transformation of one machine into another.

#include <cstdint>

#include "lts/fixed_array.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {

class OperatorProcess;

// The kind of every concrete operator class.
enum OperatorKind : std::uint8_t {
    AlphabetisedParallelOperatorKind = 0,
    ExceptionOperatorKind = 1,
    GeneralisedParallelOperatorKind = 2,
    LinkedParallelOperatorKind = 3,
    HideOperatorKind = 4,
    RenameOperatorKind = 5,
    SynchronisingExternalChoiceOperatorKind = 6,
    SynchronisingInterruptOperatorKind = 7,
    ProjectOperatorKind = 8,
};

// Shared through intrusive pointers and immutable once made (apart from the
// hash cache), so any thread may use it. Compares and hashes structurally.
class Operator : public AtomicReferenceCounted, public SessionPrintable, public HashCached {
public:
    using Arguments = FixedArray<ProcessPtr>;

    virtual bool operator==(Operator const& other) const = 0;
    virtual bool operator!=(Operator const& other) const = 0;
    virtual std::uint64_t hash_code() const = 0;
    virtual std::uint8_t operator_kind() const = 0;

    // As the process operations of the same names, for the operator applied to the arguments.
    virtual bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                                   Arguments const& arguments) const = 0;
    // Operators that cannot be compiled as recursive high-level machines stop the program.
    virtual void visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                              Process::HighLevelTransitionVisitor const& visitor,
                                              Arguments const& arguments) const;
    virtual std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const& alphabets) const = 0;
    virtual RecursionType recursion_type() const = 0;
    virtual bool allows_recursion(unsigned int argument) const = 0;
    virtual bool process_state(unsigned int argument) const = 0;
    virtual EventType discarded_by(unsigned int argument) const = 0;
    virtual EventType turned_on_by(unsigned int argument) const = 0;
    virtual bool preferred_compilation_level(bool some_argument_is_not_low_level) const = 0;
    virtual bool is_commutative() const = 0;
    // Stops the program when the operator cannot be applied to that many
    // arguments; an operator process asks when it is made.
    virtual void check_argument_count(unsigned long) const {}

    // pretty_print (from the printable base) prints the operator alone.
    virtual void pretty_print_description(SessionPrinter& printer) const = 0;
    // The operator applied to the process's arguments.
    virtual void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const = 0;
    virtual PrintingInformation pretty_print_information() const = 0;
    virtual bool pretty_print_is_same_operator(Operator const& other) const = 0;
};

using OperatorPtr = boost::intrusive_ptr<Operator>;

} // namespace Corvane::ProcessCompiler
