#include "core/console/commands/debug_assertion_command.h"

#include "core/console/auto_completers/assertion_auto_completer.h"
#include "core/console/interactive_console.h"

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

void DebugAssertionCommand::execute(InteractiveConsole&, QString const&, Canceller*) const
{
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
