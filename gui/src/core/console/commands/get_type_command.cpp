/*
 * Asks the console's session for the type of the typed expression and prints the two side by side,
 * so that an expression e of type T gives "e :: T".
 */
#include "core/console/commands/get_type_command.h"

#include "core/console/auto_completers/expression_auto_completer.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

GetTypeCommand* GetTypeCommand::instance()
{
    static GetTypeCommand command;
    return &command;
}

AutoCompleter* GetTypeCommand::autocompleter() const
{
    return ExpressionAutoCompleter::instance();
}

void GetTypeCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    if (argument.trimmed().isEmpty()) {
        console.insert(QStringLiteral("Expected an expression to evaluate"), InteractiveConsole::ErrorText);
        return;
    }
    QString const type = console.session().type_of_expression(argument);
    // An empty type means there is nothing to show, and the command then prints nothing itself.
    // One arg call fills both places, so a "%2" inside the expression stays as typed instead of
    // being replaced by the type.
    if (!type.isEmpty())
        console.insert(QStringLiteral("%1 :: %2").arg(argument, type), InteractiveConsole::TypeText);
}

QString const& GetTypeCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":type <expression>\nPrints the type of the given expression, or throws an error to indicate the\nexpression cannot be type-checked.");
    return text;
}

QString const& GetTypeCommand::short_description() const
{
    static QString const text = QStringLiteral("Prints the type of the expression");
    return text;
}

} // namespace Corvane::GUI
