#pragma once

// The shapes in which operator processes print: postfix (the argument, then
// the operator's symbol), binary (left, symbol, right) and n-ary (the
// arguments joined by the symbol, or a text for none).

#include <string>

#include "processes/operator_process.h"

namespace Corvane::ProcessCompiler::CSP {

// The only argument, in brackets where the precedence needs them, then the operator.
void print_postfix(SessionPrinter& printer, OperatorProcess const& process);
// The binary-operator token over the process's two arguments.
void print_binary(SessionPrinter& printer, OperatorProcess const& process);

} // namespace Corvane::ProcessCompiler::CSP
