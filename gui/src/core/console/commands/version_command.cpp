/*
 * Prints the version held by the application object as one output block in the console; it reads
 * nothing from the session and ignores its argument.
 */
#include "core/console/commands/version_command.h"

#include <QCoreApplication>

#include "core/console/interactive_console.h"

namespace Corvane::GUI {

VersionCommand* VersionCommand::instance()
{
    static VersionCommand command;
    return &command;
}

AutoCompleter* VersionCommand::autocompleter() const
{
    return nullptr;
}

void VersionCommand::execute(InteractiveConsole& console, QString const&, Canceller*) const
{
    // insert may be called from any thread, so no hop to the GUI thread is needed here.
    console.insert(QCoreApplication::applicationVersion(), InteractiveConsole::OutputText);
}

QString const& VersionCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":version\nDisplays the running Orvel version.");
    return text;
}

QString const& VersionCommand::short_description() const
{
    static QString const text = QStringLiteral("Displays the running Orvel version");
    return text;
}

} // namespace Corvane::GUI
