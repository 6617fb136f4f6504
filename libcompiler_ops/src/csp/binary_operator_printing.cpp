/*
 * Prints an operator process of two arguments in infix form. binary_operator works out which sides
 * need brackets and packs that with pointers to the arguments; the stream operator then writes
 * left, symbol and right with a possible line break on either side of the symbol.
 */
#include "csp/binary_operator_printing.h"

#include "pretty_printer/session_printing.h"

namespace Corvane::PrettyPrinter {

ProcessCompiler::SessionPrinter& operator<<(ProcessCompiler::SessionPrinter& printer,
                                            detail::BinaryOperator<ProcessCompiler::Process> const& binary)
{
    printer << detail::MaybeBracketed<ProcessCompiler::Process>{binary.left_bracketed, *binary.left} << break_point;
    binary.process->pretty_print_operator(printer);
    return printer << break_point
                   << detail::MaybeBracketed<ProcessCompiler::Process>{binary.right_bracketed, *binary.right};
}

detail::BinaryOperator<ProcessCompiler::Process> binary_operator(ProcessCompiler::OperatorProcess const& process)
{
    // The token keeps plain pointers into the process, so it must be printed while the process is
    // still alive.
    ProcessCompiler::Process const& left = *process.argument(0);
    ProcessCompiler::Process const& right = *process.argument(1);
    return {maybe_bracket(process, left, Left).bracketed, &left, &process,
            maybe_bracket(process, right, Right).bracketed, &right};
}

} // namespace Corvane::PrettyPrinter
