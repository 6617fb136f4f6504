#include "core/console/commands/assertions_command.h"

#include "core/console/interactive_console.h"

namespace Corvane::GUI {

AssertionsCommand* AssertionsCommand::instance()
{
    static AssertionsCommand command;
    return &command;
}

AutoCompleter* AssertionsCommand::autocompleter() const
{
    return nullptr;
}

void AssertionsCommand::execute(InteractiveConsole&, QString const&, Canceller*) const
{
}

QString const& AssertionsCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":assertions\nLists all assertions currently defined.");
    return text;
}

QString const& AssertionsCommand::short_description() const
{
    static QString const text = QStringLiteral("Prints the list of all assertions");
    return text;
}

} // namespace Corvane::GUI
