/*
 * Writes an operator process by combining its arguments with the operator's own symbol; the
 * bracketing is left to the pretty printer, which is given the process and its argument.
 */
#include "csp/operator_printing.h"

#include "csp/binary_operator_printing.h"
#include "pretty_printer/session_printing.h"

namespace Corvane::ProcessCompiler::CSP {

void print_postfix(SessionPrinter& printer, OperatorProcess const& process)
{
    printer << PrettyPrinter::maybe_bracket(process, *process.argument(0), PrettyPrinter::Left);
    process.pretty_print_operator(printer);
}

void print_binary(SessionPrinter& printer, OperatorProcess const& process)
{
    printer << PrettyPrinter::binary_operator(process);
}

} // namespace Corvane::ProcessCompiler::CSP
