/*
 * Prints compiler errors as nested blocks: a sentence, then the process, compression or assertion
 * it speaks of, indented beneath. Indents are paired with outdents before a method returns,
 * because the caller's printer carries its indentation on to whatever is printed next. Errors with
 * a place in the script share LocatedError's printing and supply only the body, while the others
 * print themselves whole.
 */
#include "errors/compiler_error.h"

#include "assertions/assertion.h"
#include "pretty_printer/session_printing.h"

namespace Corvane::ProcessCompiler {

using PrettyPrinter::new_line;

SessionPrinter& LocatedError::pretty_print(SessionPrinter& printer) const
{
    printer << location_ << new_line;
    printer.indent();
    pretty_print_error(printer);
    printer.outdent();
    return printer;
}

SessionPrinter& UnsupportedSemanticModelError::pretty_print(SessionPrinter& printer) const
{
    return printer << "The semantic model " << semantic_model_name(model_) << " is not supported";
}

// The assertion is turned into text at once, without a session state, so the error keeps no
// reference to it and can be printed after the assertion is gone.
UnsupportedSemanticModelForAssertionError::UnsupportedSemanticModelForAssertionError(SemanticModel model,
                                                                                     Assertion const& assertion)
    : LocatedError(assertion.source_location()), model_(model),
      assertion_text_(assertion.to_string(PrettyPrinter::NullState{}, false))
{}

void UnsupportedSemanticModelForAssertionError::pretty_print_error(SessionPrinter& printer) const
{
    printer << "The semantic model " << semantic_model_name(model_)
            << " is not supported for the assertion:" << new_line;
    printer.indent();
    printer << assertion_text_ << new_line;
    printer.outdent();
}

SessionPrinter& UnsupportedSemanticModelForCompressionError::pretty_print(SessionPrinter& printer) const
{
    printer << "The semantic model " << semantic_model_name(model_)
            << " is not supported by the compression function:" << new_line;
    printer.indent();
    compression_->pretty_print(printer);
    printer << new_line;
    printer.outdent();
    // The indentation is level again at this point, so leaving early does not shift later output.
    if (process_name_ == 0)
        return printer;
    printer << "which was used in the process:" << new_line;
    printer.indent();
    printer << PrettyPrinter::detail::ProcessName{process_name_};
    printer.outdent();
    return printer;
}

namespace {

// A frame's name, or its first process when it has none.
void print_frame_head(SessionPrinter& printer, DisallowedRecursionError::Frame const& frame)
{
    if (frame.first != 0)
        printer << PrettyPrinter::detail::ProcessName{frame.first};
    else
        frame.second.front()->pretty_print(printer);
}

} // namespace

SessionPrinter& DisallowedRecursionError::pretty_print(SessionPrinter& printer) const
{
    // The report opens with the first frame's head and blames the last process of the last frame.
    // With frames (7, {a}) and (9, {b, c}) it names 7 as the process and c as the one recursed
    // through, so the last frame needs a process even when it has a name.
    Frame const& first = operator_stack_.front();
    Process const& last = *operator_stack_.back().second.back();
    printer << "An operator that cannot be recursed through was recursed through. In particular, the process:"
            << new_line;
    printer.indent();
    print_frame_head(printer, first);
    printer << new_line;
    printer.outdent();
    printer << "contains a recursion through the process:" << new_line;
    printer.indent();
    last.pretty_print(printer);
    printer << new_line;
    printer.outdent();
    printer << "However, the operator ";
    // Abbreviation is meant for the operator alone; left on, it would carry over into the stack
    // printed below.
    printer.set_abbreviated(true);
    last.pretty_print_operator(printer);
    printer.set_abbreviated(false);
    printer << "does not allow recursion." << new_line;
    printer << "Operator Stack:" << new_line;
    printer.indent();
    for (Frame const& frame : operator_stack_) {
        print_frame_head(printer, frame);
        printer << ":" << new_line;
        printer.indent();
        // A frame without a name has its first process as the head already, so its list starts at
        // 1. For {a, b} that gives head a and then b, while a named frame lists both under its
        // name.
        for (std::size_t i = frame.first != 0 ? 0 : 1; i < frame.second.size(); ++i) {
            frame.second[i]->pretty_print(printer);
            printer << new_line;
        }
        printer.outdent();
    }
    printer.outdent();
    return printer;
}

} // namespace Corvane::ProcessCompiler
