/*
 * Prints the errors of the process graph: a recursion chain that closes on itself, a refused
 * prioritise, and a lazily expanded process that cannot become a machine. The chain report serves
 * two classes, as UnguardedRecursionError only adds the place of the first name's definition and
 * leaves the rest to its base. Names are held as ids and resolved through the printer when the
 * error is printed.
 */
#include "errors/graphing_errors.h"

#include "pretty_printer/session_printing.h"
#include "processes/compressed_process.h"
#include "processes/event.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

using PrettyPrinter::new_line;

namespace {

void print_name(SessionPrinter& printer, unsigned int name)
{
    printer << PrettyPrinter::detail::ProcessName{name};
}

} // namespace

SessionPrinter& ImmediateRecursionError::pretty_print(SessionPrinter& printer) const
{
    printer << "A diallowed immediate recursion was detected. In particular, the process:" << new_line;
    printer.indent();
    // Reads the first frame without a check, so the chain must hold at least one.
    print_name(printer, chain_.front().first);
    printer << new_line;
    printer.outdent();
    printer << "can recurse through only on arguments of operators by the following chain of calls:" << new_line;
    printer.indent();
    for (Frame const& frame : chain_) {
        print_name(printer, frame.first);
        printer << ":" << new_line;
        printer.indent();
        for (ProcessPtr const& process : frame.second) {
            process->pretty_print(printer);
            printer << new_line;
        }
        printer.outdent();
    }
    // The first name is repeated to close the loop: frames for names 3 and 5 read as 3, 5, 3.
    print_name(printer, chain_.front().first);
    printer << new_line;
    printer.outdent();
    return printer;
}

SessionPrinter& UnguardedRecursionError::pretty_print(SessionPrinter& printer) const
{
    // The printer may have no session, and the session may not know the name; both cases end in an
    // empty location and the plain report.
    Session const* const session = printer.state();
    ProcessNamePtr const name = session ? session->uncompile_proc_name(chain().front().first) : nullptr;
    std::string const location = name ? name->definition_location() : std::string();
    if (location.empty())
        return ImmediateRecursionError::pretty_print(printer);
    printer << location << new_line;
    printer.indent();
    // The base must be named in this call, since an unqualified one would dispatch back to this
    // method without end.
    ImmediateRecursionError::pretty_print(printer);
    printer.outdent();
    return printer;
}

SessionPrinter& DisallowedPrioritiseError::pretty_print(SessionPrinter& printer) const
{
    printer << "A disallowed application of prioritise was detected." << new_line << "In particular:" << new_line;
    // Either constructor sets one of name_ and compressed_, and the other keeps its empty value,
    // so at most one of the two blocks is printed.
    if (name_ != 0) {
        printer.indent();
        printer << "The prioritised process: ";
        prioritised_->pretty_print(printer);
        printer << new_line << "calls the process: ";
        print_name(printer, name_);
        printer << new_line << "that cannot be safely prioritised.";
        printer.outdent();
    }
    if (compressed_) {
        printer.indent();
        printer << "The prioritised process: ";
        prioritised_->pretty_print(printer);
        printer << new_line << "contains a use of the compression function: ";
        // The cast is unchecked and the constructor accepts any ProcessPtr, so whoever raises the
        // error must pass a CompressedProcess itself, not a name that stands for one.
        static_cast<CompressedProcess const&>(*compressed_).compression()->pretty_print(printer);
        printer << new_line << "that cannot be applied inside prioritise.";
        printer.outdent();
    }
    return printer;
}

} // namespace Corvane::ProcessCompiler

namespace Corvane::ProcessCompiler {

SessionPrinter& LazyProcessCompilationError::pretty_print(SessionPrinter& printer) const
{
    printer << "The lazily expanded process:" << PrettyPrinter::new_line;
    printer.indent();
    process_->pretty_print(printer);
    printer << PrettyPrinter::new_line;
    printer.outdent();
    // Ends without a line break, so the caller must add one before printing more.
    return printer << "cannot be compiled into a machine.";
}

} // namespace Corvane::ProcessCompiler
