/*
 * Composes the messages for the three ways a strategy can turn down an assertion. Each constructor
 * passes the assertion's source location to LocatedError and stores what the message needs, and
 * the text is made only when pretty_print_error runs. The messages alternate fixed lines with
 * indented blocks for the assertion, machine or strategy, and helpers shared by the classes keep
 * the indentation balanced.
 */
#include "errors/strategy_errors.h"

#include "assertions/assertion.h"
#include "assertions/assertion_strategy.h"
#include "pretty_printer/session_printing.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

using PrettyPrinter::new_line;

namespace {

// The text on its own line, indented.
void print_indented(SessionPrinter& printer, std::string const& text)
{
    printer.indent();
    printer << text << new_line;
    printer.outdent();
}

std::string text_of(Assertion const& assertion)
{
    // Made with a NullState instead of the printer's session state, so the assertion's text does
    // not depend on the session that prints the error.
    return assertion.to_string(PrettyPrinter::NullState{}, false);
}

void print_strategy(SessionPrinter& printer, AssertionStrategy const& strategy)
{
    // No line end is added after the strategy, because this block closes the messages that use it.
    printer.indent();
    strategy.pretty_print(printer);
    printer.outdent();
}

} // namespace

UnsupportedAssertionForStrategyError::UnsupportedAssertionForStrategyError(AssertionStrategy const& strategy,
                                                                           Assertion const& assertion)
    : LocatedError(assertion.source_location()), strategy_(&strategy), assertion_(&assertion)
{}

void UnsupportedAssertionForStrategyError::pretty_print_error(SessionPrinter& printer) const
{
    printer << "The assertion" << new_line;
    print_indented(printer, text_of(*assertion_));
    printer << "does not support the strategy" << new_line;
    print_strategy(printer, *strategy_);
}

UnsupportedMachineForStrategyError::UnsupportedMachineForStrategyError(AssertionStrategy const& strategy,
                                                                       Assertion const& assertion,
                                                                       MachinePtr const& machine)
    : LocatedError(assertion.source_location()), strategy_(&strategy), assertion_(&assertion), machine_(machine)
{}

void UnsupportedMachineForStrategyError::pretty_print_error(SessionPrinter& printer) const
{
    printer << "The compiled machine" << new_line;
    printer.indent();
    // A name of 0 means that the session state knows no name for the machine, so a placeholder is
    // printed. Any other number is wrapped in ProcessName, since streamed bare it would be an
    // ordinary integer.
    unsigned int const name = printer.state()->machine_name(machine_);
    if (name == 0)
        printer << "(Unnamed)";
    else
        printer << PrettyPrinter::detail::ProcessName{name};
    printer << new_line;
    printer.outdent();
    printer << "produced when checking the assertion" << new_line;
    print_indented(printer, text_of(*assertion_));
    printer << "is not supported by the strategy" << new_line;
    print_strategy(printer, *strategy_);
}

UnsupportedSemanticModelForAssertionWithStrategyError::UnsupportedSemanticModelForAssertionWithStrategyError(
    AssertionStrategy const& strategy, Assertion const& assertion, SemanticModel model)
    : LocatedError(assertion.source_location()), strategy_(&strategy), assertion_(&assertion), model_(model)
{}

void UnsupportedSemanticModelForAssertionWithStrategyError::pretty_print_error(SessionPrinter& printer) const
{
    printer << "The assertion strategy" << new_line;
    printer.indent();
    strategy_->pretty_print(printer);
    // The strategy comes first in this message, so print_strategy does not fit: the line has to be
    // ended here before the text goes on.
    printer << new_line;
    printer.outdent();
    printer << "does not support the semantic model: " << semantic_model_name(model_);
}

} // namespace Corvane::ProcessCompiler
