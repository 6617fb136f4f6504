#include "csp/conventions.h"

#include <string>

#include "pretty_printer/session_printing.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::CSP {

void describe_event_set(SessionPrinter& printer, char const* heading, BitSet const& events)
{
    printer << heading << PrettyPrinter::new_line;
    printer.indent();
    printer << PrettyPrinter::detail::EventSet{events};
    printer.outdent();
}

void question_never_asked(char const* class_name, char const* question)
{
    panic(std::string(class_name) + " was asked " + question + ", which the compiler never asks of it.");
}

} // namespace Corvane::ProcessCompiler::CSP
