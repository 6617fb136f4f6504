#include "core/console/commands/communication_graph_command.h"

#include "core/console/auto_completers/expression_auto_completer.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

CommunicationGraphCommand* CommunicationGraphCommand::instance()
{
    static CommunicationGraphCommand command;
    return &command;
}

AutoCompleter* CommunicationGraphCommand::autocompleter() const
{
    return ExpressionAutoCompleter::instance();
}

void CommunicationGraphCommand::execute(InteractiveConsole&, QString const&, Canceller*) const
{
}

QString const& CommunicationGraphCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":communication_graph <process expression>\nDispays the communication graph of the given process.\nThe communication graph of a process contains a vertex for each component\nprocess, and has an edge between any two processes that synchronise on one\nor more events.");
    return text;
}

QString const& CommunicationGraphCommand::short_description() const
{
    static QString const text = QStringLiteral("Displays the communication graph of the given process");
    return text;
}

} // namespace Corvane::GUI
