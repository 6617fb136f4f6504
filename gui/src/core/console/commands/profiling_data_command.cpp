/*
 * Prints the profiling statistics that the session has gathered, or an error when profiling is not
 * active. The command takes no argument and refuses any text that is not blank before it looks at
 * the session.
 */
#include "core/console/commands/profiling_data_command.h"

#include <memory>

#include "core/console/interactive_console.h"
#include "core/pretty_print.h"
#include "sessions/session.h"

namespace Corvane::GUI {

ProfilingDataCommand* ProfilingDataCommand::instance()
{
    static ProfilingDataCommand command;
    return &command;
}

AutoCompleter* ProfilingDataCommand::autocompleter() const
{
    return nullptr;
}

void ProfilingDataCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    if (!argument.trimmed().isEmpty()) {
        console.insert(QStringLiteral("Invalid argument %1").arg(argument), InteractiveConsole::ErrorText);
        return;
    }
    // One pointer is kept for both calls, so the check and the data come from the same session,
    // which also stays alive until the text is printed.
    std::shared_ptr<ProcessCompiler::Session> const session = console.session().session();
    // The data is requested only after the session confirms that profiling is active; otherwise
    // the user gets a message in place of statistics.
    if (session->profiling_active())
        console.insert(to_qstring(session->profiling_data()), InteractiveConsole::OutputText);
    else
        console.insert(QStringLiteral("Profiling is not active"), InteractiveConsole::ErrorText);
}

QString const& ProfilingDataCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":profiling_data\nIf profiling is enabled, displays in the console various profiling\nstatistics about all functions that have been evaluated after the most\nrecent load/reload.");
    return text;
}

QString const& ProfilingDataCommand::short_description() const
{
    static QString const text = QStringLiteral("Displays the current profiling data, if profiling is enabled.");
    return text;
}

} // namespace Corvane::GUI
