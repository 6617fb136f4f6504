/*
 * Prints the detailed help of one named command, or a table of the commands with their short
 * descriptions. Both come from console.commands(), so a command registered there appears here
 * without a change to this code. An unknown name is reported first and the table then follows it.
 */
#include "core/console/commands/help_command.h"

#include <algorithm>

#include "core/console/auto_completers/command_auto_completer.h"
#include "core/console/interactive_console.h"
#include "core/manual.h"

namespace Corvane::GUI {

HelpCommand* HelpCommand::instance()
{
    static HelpCommand command;
    return &command;
}

AutoCompleter* HelpCommand::autocompleter() const
{
    return CommandAutoCompleter::instance();
}

void HelpCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    if (!argument.isEmpty()) {
        QString const name = argument.trimmed();
        // A name that is not registered gives a null pointer and so leads to the error below.
        if (Command const* command = console.commands().value(name)) {
            console.insert(command->detailed_description(), InteractiveConsole::OutputText);
            return;
        }
        console.insert(QStringLiteral("%1 is not a recognised command").arg(name), InteractiveConsole::ErrorText);
    }
    // The longest name has to be known before the first row is written, hence two passes over the
    // commands.
    int longest = 0;
    for (QString const& name : console.commands().keys())
        longest = std::max(longest, static_cast<int>(name.size()));
    QString listing;
    // A negative field width pads on the right. With a longest name of 8 characters each name
    // fills 11, so the descriptions line up and start at least three blanks after the name.
    for (auto command = console.commands().cbegin(); command != console.commands().cend(); ++command)
        listing += QStringLiteral(":%1").arg(command.key(), -(longest + 3)) + command.value()->short_description() +
                   QLatin1Char('\n');
    listing += QStringLiteral("\nType :help <command> for further help on a given command");
    listing += QStringLiteral("\nFurther help is available in the manual, available at");
    listing += QStringLiteral("\n%1.").arg(manual_file());
    console.insert(listing, InteractiveConsole::OutputText);
}

QString const& HelpCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":help or :help <command>\nEither prints a list of the available commands and a short description, \nor if the second variant is used, displays detailed helpp for the\nspecified command.");
    return text;
}

QString const& HelpCommand::short_description() const
{
    static QString const text = QStringLiteral("Displays the available commands");
    return text;
}

} // namespace Corvane::GUI
