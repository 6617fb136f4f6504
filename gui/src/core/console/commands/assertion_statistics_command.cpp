#include "core/console/commands/assertion_statistics_command.h"

#include "core/console/auto_completers/assertion_auto_completer.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

AssertionStatisticsCommand* AssertionStatisticsCommand::instance()
{
    static AssertionStatisticsCommand command;
    return &command;
}

AutoCompleter* AssertionStatisticsCommand::autocompleter() const
{
    return AssertionAutoCompleter::instance();
}

void AssertionStatisticsCommand::execute(InteractiveConsole&, QString const&, Canceller*) const
{
}

QString const& AssertionStatisticsCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":statistics <assertion index>\nDisplays statistics about the assertion, providing checking has started.\nThe statistics include the number of state pairs and transitions visited,\nalong with details regarding the memory consumption and timings.");
    return text;
}

QString const& AssertionStatisticsCommand::short_description() const
{
    static QString const text = QStringLiteral("Displays statistics about an assertion that is, or has, been checked");
    return text;
}

} // namespace Corvane::GUI
