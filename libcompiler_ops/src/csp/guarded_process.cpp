/*
 * Handles the one argument of a prefix for its derived classes, accepting null when comparing and
 * hashing but not when printing in full.
 */
#include "csp/guarded_process.h"

#include "csp/conventions.h"
#include "pretty_printer/session_printing.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::CSP {

EventType GuardedProcess::discarded_by(unsigned int) const
{
    question_never_asked("A prefix", "what discards its argument");
}

void GuardedProcess::set_arguments(FixedArray<ProcessPtr> const& arguments)
{
    CORVANE_ASSERT(arguments.size() >= 1);
    argument_ = arguments[0];
}

bool GuardedProcess::same_argument(GuardedProcess const& other) const
{
    // The pointer test settles a shared argument or two nulls without a deep comparison, which is
    // reached with both pointers set.
    return argument_ == other.argument_ || (argument_ && other.argument_ && *argument_ == *other.argument_);
}

std::uint64_t GuardedProcess::hash_with_argument(std::uint64_t own) const
{
    return mix_hash(hash_or_zero(argument_), mix_hash(own, 3137));
}

void GuardedProcess::pretty_print_continuation(SessionPrinter& printer) const
{
    printer << " -> ";
    if (printer.abbreviated()) {
        printer << PrettyPrinter::ellipsis;
        return;
    }
    printer << PrettyPrinter::maybe_bracket(*this, *argument_, PrettyPrinter::Right);
}

} // namespace Corvane::ProcessCompiler::CSP
