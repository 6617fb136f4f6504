/*
 * Reloads the session in two steps, a wait on its action tracker and then the reload itself, both
 * on the thread that executes the command; any argument is ignored.
 */
#include "core/console/commands/reload_command.h"

#include "core/console/commands/file_change.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

ReloadCommand* ReloadCommand::instance()
{
    static ReloadCommand command;
    return &command;
}

AutoCompleter* ReloadCommand::autocompleter() const
{
    return nullptr;
}

void ReloadCommand::execute(InteractiveConsole& console, QString const&, Canceller*) const
{
    // The wait must return before the reload begins. The canceller is left unused, so a cancel
    // through it does not skip the reload.
    wait_for_file_change(console.session().action_tracker());
    console.session().reload();
}

QString const& ReloadCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":reload\nReloads the current file, if there is one. Otherwise, restores the session\nto an empty session, as thought the program had just been opened.");
    return text;
}

QString const& ReloadCommand::short_description() const
{
    static QString const text = QStringLiteral("Reloads the current file");
    return text;
}

} // namespace Corvane::GUI
