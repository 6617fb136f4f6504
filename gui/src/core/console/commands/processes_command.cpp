/*
 * Prints the names of the processes bound in the session, sorted and set in columns. The optional
 * argument decides whether functions that give processes are listed too.
 */
#include "core/console/commands/processes_command.h"

#include <string>

#include <QStringList>

#include "core/console/interactive_console.h"
#include "core/pretty_print.h"
#include "sessions/session.h"

namespace Corvane::GUI {

ProcessesCommand* ProcessesCommand::instance()
{
    static ProcessesCommand command;
    return &command;
}

AutoCompleter* ProcessesCommand::autocompleter() const
{
    // Null stands for no completer: the argument has none to offer.
    return nullptr;
}

void ProcessesCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    QString const choice = argument.trimmed();
    // Only the exact lower-case words pass, so "False" is refused.
    if (!choice.isEmpty() && choice != QLatin1String("true") && choice != QLatin1String("false")) {
        console.insert(QStringLiteral("Invalid argument %1").arg(argument), InteractiveConsole::ErrorText);
        return;
    }
    QStringList names;
    // Anything but "false" includes the functions, so an empty argument acts like "true".
    for (std::string const& name : console.session().session()->bound_process_names(choice != QLatin1String("false")))
        names.append(to_qstring(name));
    // Case-sensitive order compares character codes, which puts capitals first: "b", "A" and "C"
    // become "A", "C", "b".
    names.sort(Qt::CaseSensitive);
    console.insert_in_columns(names, InteractiveConsole::OutputText);
}

QString const& ProcessesCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":processes <include functions>\nLists all processes that are currently bound. If no argument is\nspecified then functions that evaluate to processes are included.\nIf false is specified as an argument, then functions that evaluate to\nprocesses are not included.");
    return text;
}

QString const& ProcessesCommand::short_description() const
{
    static QString const text = QStringLiteral("Lists all bound process names");
    return text;
}

} // namespace Corvane::GUI
