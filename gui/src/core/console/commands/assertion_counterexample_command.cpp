#include "core/console/commands/assertion_counterexample_command.h"

#include "core/console/auto_completers/assertion_auto_completer.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

AssertionCounterexampleCommand* AssertionCounterexampleCommand::instance()
{
    static AssertionCounterexampleCommand command;
    return &command;
}

AutoCompleter* AssertionCounterexampleCommand::autocompleter() const
{
    return AssertionAutoCompleter::instance();
}

void AssertionCounterexampleCommand::execute(InteractiveConsole&, QString const&, Canceller*) const
{
}

QString const& AssertionCounterexampleCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":counterexamples <assertion index>\nPretty-prints a textual description of the counterexample to the specified\nassertion.");
    return text;
}

QString const& AssertionCounterexampleCommand::short_description() const
{
    static QString const text = QStringLiteral("Prints the counterexamples to the specified assertion, assuming it failed.");
    return text;
}

} // namespace Corvane::GUI
