/*
 * Turns the typed index into one of the session's assertions and starts its check; the work itself
 * runs on a pool thread, so the command may end before the result is known.
 */
#include "core/console/commands/run_assertion_command.h"

#include "core/console/auto_completers/assertion_auto_completer.h"
#include "core/console/interactive_console.h"
#include "core/input/interactive_assertion.h"

namespace Corvane::GUI {

RunAssertionCommand* RunAssertionCommand::instance()
{
    static RunAssertionCommand command;
    return &command;
}

AutoCompleter* RunAssertionCommand::autocompleter() const
{
    return AssertionAutoCompleter::instance();
}

void RunAssertionCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    // A null pointer needs no message here, since assertion_at_index has already printed one. With
    // three assertions, ":run 2" starts the last and ":run 3" only prints the error.
    if (QSharedPointer<InteractiveAssertion> const assertion = console.assertion_at_index(argument))
        assertion->start(console);
}

QString const& RunAssertionCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":run <assertion index>\nRuns the assertion at the specified index, according to the order they\nare displayed in on the right hand side.");
    return text;
}

QString const& RunAssertionCommand::short_description() const
{
    static QString const text = QStringLiteral("Runs the given assertion");
    return text;
}

} // namespace Corvane::GUI
