/*
 * Opens the debugger on an assertion that has been checked and has failed. Each condition is
 * tested in turn and ends the command if it is not met; only an assertion with at least one
 * counterexample reaches the console's debugger.
 */
#include "core/console/commands/debug_assertion_command.h"

#include "core/console/auto_completers/assertion_auto_completer.h"
#include "core/console/interactive_console.h"
#include "core/input/interactive_assertion.h"
#include "refinement/assertion.h"

namespace Corvane::GUI {

DebugAssertionCommand* DebugAssertionCommand::instance()
{
    static DebugAssertionCommand command;
    return &command;
}

AutoCompleter* DebugAssertionCommand::autocompleter() const
{
    return AssertionAutoCompleter::instance();
}

void DebugAssertionCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    QSharedPointer<InteractiveAssertion> const assertion = console.checked_assertion_at_index(argument);
    if (!assertion)
        return;
    boost::intrusive_ptr<Assertion> const checked = assertion->refinement_assertion();
    // This is asked before the counterexamples, so that a passed assertion is reported as such and
    // not as one lacking counterexamples.
    if (checked->passed()) {
        console.insert(QStringLiteral("The assertion did not fail"), InteractiveConsole::ErrorText);
        return;
    }
    // A failed assertion may still have an empty list, which would leave the debugger nothing to
    // show.
    if (checked->counterexamples().empty()) {
        console.insert(QStringLiteral("The assertion has no counterexamples"), InteractiveConsole::ErrorText);
        return;
    }
    // The debugger receives the shared InteractiveAssertion, not the refinement assertion examined
    // above.
    console.display_assertion_debugger(assertion);
}

QString const& DebugAssertionCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":debug <assertion index>\nDebugs the assertion at the specified index, assuming that is has\nbeen run and has failed.");
    return text;
}

QString const& DebugAssertionCommand::short_description() const
{
    static QString const text = QStringLiteral("Debugs the given assertion, assuming it failed");
    return text;
}

} // namespace Corvane::GUI
