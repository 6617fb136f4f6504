/*
 * Opens a prober on the typed process so that its transitions can be explored by hand. The session
 * parses the text first; the prober is then built from the session, the parsed process and the
 * canceller, and is offered to the console for display.
 */
#include "core/console/commands/probe_command.h"

#include <memory>

#include "core/console/auto_completers/expression_auto_completer.h"
#include "core/console/interactive_console.h"
#include "expressions/process_expression.h"
#include "gui/probe/process_prober.h"

namespace Corvane::GUI {

ProbeCommand* ProbeCommand::instance()
{
    // Created on the first call and shared from then on; the class declares no fields, so one
    // object can serve repeated calls.
    static ProbeCommand command;
    return &command;
}

AutoCompleter* ProbeCommand::autocompleter() const
{
    return ExpressionAutoCompleter::instance();
}

void ProbeCommand::execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const
{
    if (argument.trimmed().isEmpty()) {
        console.insert(QStringLiteral("Expected an expression to evaluate"), InteractiveConsole::ErrorText);
        return;
    }
    std::unique_ptr<ProcessCompiler::ProcessExpression> const expression = console.session().parse_process(argument);
    // Without a parsed process there is nothing to build a prober on, so the command ends before
    // the console's display is touched.
    if (!expression)
        return;
    // Evaluation errors become the prober's own; whatever the console does not
    // take is destroyed here.
    std::unique_ptr<Probeable> prober =
        std::make_unique<ProcessProber>(console.session().session(), *expression, canceller);
    console.display_probe(prober);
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
