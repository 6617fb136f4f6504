/*
 * Runs one typed statement in the console's session and prints either its value or the compiler's
 * error. The session handles the text first, and the expression it hands back, if there is one, is
 * then evaluated to text. Blank input is refused before either step.
 */
#include "core/console/commands/evaluate_command.h"

#include <memory>

#include "core/console/auto_completers/interactive_statement_auto_completer.h"
#include "core/console/interactive_console.h"
#include "core/pretty_print.h"
#include "errors/compiler_error.h"
#include "expressions/expression.h"

namespace Corvane::GUI {

EvaluateCommand* EvaluateCommand::instance()
{
    static EvaluateCommand command;
    return &command;
}

AutoCompleter* EvaluateCommand::autocompleter() const
{
    return InteractiveStatementAutoCompleter::instance();
}

void EvaluateCommand::execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const
{
    if (argument.trimmed().isEmpty()) {
        console.insert(QStringLiteral("Expected an expression to evaluate"), InteractiveConsole::ErrorText);
        return;
    }
    // Held for the whole call, since both the evaluation and the wording of an error need the
    // session.
    std::shared_ptr<ProcessCompiler::Session> const session = console.session().session();
    std::unique_ptr<ProcessCompiler::Expression> const expression =
        console.session().handle_interactive_statement(argument);
    // Null leaves nothing to evaluate, so the command ends without printing a result.
    if (!expression)
        return;
    // Only compiler errors of the evaluation become console text; any other exception passes on to
    // the caller.
    try {
        console.insert(to_qstring(expression->evaluate_to_string(*session, canceller)), InteractiveConsole::ResultText);
    } catch (ProcessCompiler::CompilerError const& error) {
        console.insert(to_qstring(error.to_string(session.get(), false)), InteractiveConsole::ErrorText);
    }
}

QString const& EvaluateCommand::detailed_description() const
{
    return short_description();
}

QString const& EvaluateCommand::short_description() const
{
    static QString const text = QStringLiteral("Evaluates the expression and prints the result");
    return text;
}

} // namespace Corvane::GUI
