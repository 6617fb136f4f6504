#include "core/console/commands/probe_command.h"

#include "core/console/auto_completers/expression_auto_completer.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

ProbeCommand* ProbeCommand::instance()
{
    static ProbeCommand command;
    return &command;
}

AutoCompleter* ProbeCommand::autocompleter() const
{
    return ExpressionAutoCompleter::instance();
}

void ProbeCommand::execute(InteractiveConsole&, QString const&, Canceller*) const
{
}

QString const& ProbeCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":process <process expression>\nAllows manual exploration of a process' tranistion");
    return text;
}

QString const& ProbeCommand::short_description() const
{
    static QString const text = QStringLiteral("Allows manual exploration of a process' transitions");
    return text;
}

} // namespace Corvane::GUI
