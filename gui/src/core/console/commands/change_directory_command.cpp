/*
 * Moves the whole process to another folder, after a leading ~ has been replaced by the home
 * folder.
 */
#include "core/console/commands/change_directory_command.h"

#include <QDir>

#include "core/console/auto_completers/directory_auto_completer.h"
#include "core/console/home_folder.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

ChangeDirectoryCommand* ChangeDirectoryCommand::instance()
{
    static ChangeDirectoryCommand command;
    return &command;
}

AutoCompleter* ChangeDirectoryCommand::autocompleter() const
{
    // Only a folder can be entered, so plain files are not offered.
    return DirectoryAutoCompleter::instance();
}

// The current folder is shared by the process, not kept per console: path_completions, for one,
// starts from it, so its offers for relative paths change after this command.
void ChangeDirectoryCommand::execute(InteractiveConsole&, QString const& argument, Canceller*) const
{
    // A folder that cannot be entered leaves the current one, silently.
    QDir::setCurrent(with_home_folder(argument));
}

QString const& ChangeDirectoryCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":cd <directory>\nChanges the current directory to the specified path.");
    return text;
}

QString const& ChangeDirectoryCommand::short_description() const
{
    static QString const text = QStringLiteral("Changes the current directory to load CSP files from");
    return text;
}

} // namespace Corvane::GUI
