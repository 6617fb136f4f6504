/*
 * Replaces the session's script with the file named by the argument. The path is worked out first,
 * then the command waits for the session's tracker to grant the change, and only then is the file
 * loaded.
 */
#include "core/console/commands/load_command.h"

#include "core/console/auto_completers/file_auto_completer.h"
#include "core/console/commands/file_change.h"
#include "core/console/home_folder.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

LoadCommand* LoadCommand::instance()
{
    static LoadCommand command;
    return &command;
}

AutoCompleter* LoadCommand::autocompleter() const
{
    return FileAutoCompleter::instance();
}

void LoadCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    QString const path = with_home_folder(argument);
    // Returns only once the change is granted; loading earlier could replace the script under a
    // running check or evaluation. Other events of this thread are handled during the wait.
    wait_for_file_change(console.session().action_tracker());
    console.session().load_file(path);
}

QString const& LoadCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":load <file name>\nLoads the specified csp file, discarding any currently loaded files and\nany currently running assertions.");
    return text;
}

QString const& LoadCommand::short_description() const
{
    static QString const text = QStringLiteral("Loads the specified CSP file");
    return text;
}

} // namespace Corvane::GUI
