#include "core/console/commands/option_command.h"

#include "core/console/auto_completers/option_auto_completer.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

OptionCommand* OptionCommand::instance()
{
    static OptionCommand command;
    return &command;
}

AutoCompleter* OptionCommand::autocompleter() const
{
    return OptionAutoCompleter::instance();
}

void OptionCommand::execute(InteractiveConsole&, QString const&, Canceller*) const
{
}

QString const& OptionCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":options or :options list\nLists the available options.\n:options get <key>\nGives the current value of the specified option.\n:options help <key>\nDisplays help information about the given option.\n:options reset <key>\nResets the option to the default value.\n:options set <key> <value>\nSets the value of the specified option.\n");
    return text;
}

QString const& OptionCommand::short_description() const
{
    static QString const text = QStringLiteral("Manipulates various options");
    return text;
}

} // namespace Corvane::GUI
