/*
 * Closes the application's windows from whichever thread runs the command, by handing the work to
 * the GUI executor; the single instance keeps no state, and its two texts are built once, on first
 * use.
 */
#include "core/console/commands/quit_command.h"

#include "core/console/interactive_console.h"
#include "core/gui_executor.h"
#include "gui/orvel_application.h"

namespace Corvane::GUI {

QuitCommand* QuitCommand::instance()
{
    static QuitCommand command;
    return &command;
}

AutoCompleter* QuitCommand::autocompleter() const
{
    // Null leaves the console's completion list empty, as there is no argument to complete.
    return nullptr;
}

void QuitCommand::execute(InteractiveConsole&, QString const&, Canceller*) const
{
    // Windows are closed on the GUI thread; the command does not wait for it.
    GUIExecutor::execute([] { close_all_windows(); });
}

QString const& QuitCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":quit\nQuits the application.");
    return text;
}

QString const& QuitCommand::short_description() const
{
    static QString const text = QStringLiteral("Quits the application");
    return text;
}

} // namespace Corvane::GUI
