#pragma once

// The printing of a binary operator applied to two arguments, for the operator
// classes whose processes print as "left symbol right" (exception, linked
// parallel, synchronising interrupt). Lines may break only between the left
// argument, the symbol and the right argument.

#include "pretty_printer/session_printer.h"
#include "processes/operator_process.h"

namespace Corvane::PrettyPrinter {

namespace detail {

// The printer's token: each argument in brackets when its flag says so; the
// operator process's pretty_print_operator prints the symbol between them.
template <class P>
struct BinaryOperator {
    bool left_bracketed;
    P const* left;
    ProcessCompiler::OperatorProcess const* process;
    bool right_bracketed;
    P const* right;
};

} // namespace detail

ProcessCompiler::SessionPrinter& operator<<(ProcessCompiler::SessionPrinter& printer,
                                            detail::BinaryOperator<ProcessCompiler::Process> const& binary);

// The token for the operator process, its two arguments bracketed where precedence and associativity need it.
detail::BinaryOperator<ProcessCompiler::Process> binary_operator(ProcessCompiler::OperatorProcess const& process);

} // namespace Corvane::PrettyPrinter
