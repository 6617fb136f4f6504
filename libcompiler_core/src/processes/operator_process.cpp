/*
 * Joins an operator to its argument processes and forwards the compiler's questions to the
 * operator, adding the arguments where the answer depends on them. Only cloning, comparison,
 * hashing and argument storage are done here. The number of arguments is fixed at construction;
 * the slots may be filled later, but must be filled before the process is explored or deep-copied.
 */
#include "processes/operator_process.h"

#include "processes/mix_hash.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

// The operator checks the count while the slots are still null, so the check can rely on the
// number alone.
OperatorProcess::OperatorProcess(OperatorPtr const& op, unsigned int n) : operator_(op), arguments_(n)
{
    operator_->check_argument_count(n);
}

OperatorProcess::OperatorProcess(OperatorPtr const& op, Arguments const& arguments)
    : operator_(op), arguments_(arguments)
{
    operator_->check_argument_count(arguments_.size());
}

OperatorProcess::OperatorProcess(OperatorPtr const& op, ProcessPtr const& p) : operator_(op), arguments_(1)
{
    operator_->check_argument_count(1);
    arguments_[0] = p;
}

OperatorProcess::OperatorProcess(OperatorPtr const& op, ProcessPtr const& p, ProcessPtr const& q)
    : operator_(op), arguments_(2)
{
    operator_->check_argument_count(2);
    arguments_[0] = p;
    arguments_[1] = q;
}

// Makes no count check of its own: replacing one argument leaves the number as it was in the given
// array.
OperatorProcess::OperatorProcess(OperatorPtr const& op, Arguments const& arguments, unsigned int i, ProcessPtr const& p)
    : operator_(op), arguments_(arguments)
{
    CORVANE_ASSERT(i < arguments_.size());
    arguments_[i] = p;
}

// Nothing here resets the cached hash, so set arguments before the process is first hashed.
void OperatorProcess::set_argument(unsigned int i, ProcessPtr const& p)
{
    CORVANE_ASSERT(i < arguments_.size());
    arguments_[i] = p;
}

void OperatorProcess::set_arguments(Arguments const& arguments)
{
    CORVANE_ASSERT(arguments.size() <= arguments_.size());
    // A shorter array leaves the remaining slots untouched: two arguments given to a process of
    // three replace 0 and 1 and keep 2.
    for (unsigned long i = 0; i < arguments.size(); ++i)
        arguments_[i] = arguments[i];
}

ProcessPtr OperatorProcess::clone(bool deep) const
{
    // The copy shares the operator and starts without the recursion mark. Holding it in a smart
    // pointer frees it if cloning an argument throws. A deep copy ends at named processes, which
    // copy only their id, so recursive definitions are not unfolded.
    boost::intrusive_ptr<OperatorProcess> copy = new OperatorProcess(operator_, argument_count());
    if (deep)
        for (unsigned long i = 0; i < arguments_.size(); ++i)
            copy->arguments_[i] = arguments_[i]->clone(true);
    return copy;
}

bool OperatorProcess::visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const
{
    return operator_->visit_transitions(source, visitor, arguments_);
}

void OperatorProcess::visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                                   HighLevelTransitionVisitor const& visitor) const
{
    operator_->visit_high_level_transitions(alphabets, visitor, arguments_);
}

std::unique_ptr<Process::Formats> OperatorProcess::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    // The arguments are not passed on, so the formats depend only on the operator and the
    // alphabets.
    return operator_->high_level_formats(alphabets);
}

bool OperatorProcess::operator==(Process const& other) const
{
    if (other.kind() != OperatorProcessKind)
        return false;
    auto const& process = static_cast<OperatorProcess const&>(other);
    if (*process.operator_ != *operator_ || process.arguments_.size() != arguments_.size())
        return false;
    // Equal pointers settle a shared subtree without walking it and let two null slots match;
    // pointers that differ must both be non-null. Arguments are compared by position, even for a
    // commutative operator.
    for (unsigned long i = 0; i < arguments_.size(); ++i)
        if (process.arguments_[i] != arguments_[i] && *process.arguments_[i] != *arguments_[i])
            return false;
    return true;
}

std::uint64_t OperatorProcess::hash_code() const
{
    return cached_hash([this] {
        std::uint64_t const c = mix_hash(operator_->hash_code(), 199);
        // The count seeds a chain in which each result seeds the next step, so order matters. For
        // two arguments with hashes h0 and h1, e becomes mix_hash(2, 193), then mix_hash(h0, e),
        // then mix_hash(h1, e). A null slot counts as 0, which lets an incomplete process be
        // hashed.
        std::uint64_t e = mix_hash(arguments_.size(), 193);
        for (ProcessPtr const& argument : arguments_)
            e = mix_hash(argument ? argument->hash_code() : 0, e);
        return mix_hash(e, c);
    });
}

SessionPrinter& OperatorProcess::pretty_print(SessionPrinter& printer) const
{
    // The operator holds no arguments, so it receives the whole process to print them.
    operator_->pretty_print_operator_process(printer, *this);
    return printer;
}

void OperatorProcess::pretty_print_operator(SessionPrinter& printer) const
{
    operator_->pretty_print(printer);
}

void OperatorProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    operator_->pretty_print_description(printer);
}

PrintingInformation OperatorProcess::pretty_print_information() const
{
    return operator_->pretty_print_information();
}

bool OperatorProcess::pretty_print_is_same_operator(Process const& other) const
{
    // The kind is tested first because the cast is valid only for another operator process.
    return other.kind() == OperatorProcessKind &&
           operator_->pretty_print_is_same_operator(*static_cast<OperatorProcess const&>(other).operator_);
}

RecursionType OperatorProcess::recursion_type() const
{
    return operator_->recursion_type();
}
bool OperatorProcess::allows_recursion(unsigned int argument) const
{
    return operator_->allows_recursion(argument);
}
bool OperatorProcess::process_state(unsigned int argument) const
{
    return operator_->process_state(argument);
}
EventType OperatorProcess::discarded_by(unsigned int argument) const
{
    return operator_->discarded_by(argument);
}
EventType OperatorProcess::turned_on_by(unsigned int argument) const
{
    return operator_->turned_on_by(argument);
}
bool OperatorProcess::preferred_compilation_level(bool some_argument_is_not_low_level) const
{
    return operator_->preferred_compilation_level(some_argument_is_not_low_level);
}
bool OperatorProcess::is_commutative() const
{
    return operator_->is_commutative();
}

} // namespace Corvane::ProcessCompiler
