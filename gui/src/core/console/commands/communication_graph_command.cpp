/*
 * Shows the communication graph of a process given as an expression. machine_of_process turns the
 * expression into a machine, and the console displays the graph if that machine can be viewed as a
 * high-level one; otherwise an error text explains why there is no graph.
 */
#include "core/console/commands/communication_graph_command.h"

#include "core/console/auto_completers/expression_auto_completer.h"
#include "core/console/commands/process_machines.h"
#include "core/console/interactive_console.h"
#include "lts/high_level_machine.h"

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

void CommunicationGraphCommand::execute(InteractiveConsole& console, QString const& argument,
                                        Canceller* canceller) const
{
    // An empty or blank argument is refused here, before any work is spent on building a machine.
    if (argument.trimmed().isEmpty()) {
        console.insert(QStringLiteral("Expected an expression to evaluate"), InteractiveConsole::ErrorText);
        return;
    }
    // The canceller is handed on, and a CancelledException thrown during this call is not caught
    // here: it passes to CommandThread::run, which reports it.
    MachinePtr const machine = machine_of_process(console, argument, ProcessCompiler::SemanticModel::T, canceller);
    if (!machine)
        return;
    // The view is a raw pointer and null for other kinds of machine. Wrapping it in an
    // intrusive_ptr adds a reference, so whoever keeps that pointer keeps the machine after the
    // local one is gone.
    if (HighLevelMachine* const high_level = machine->view_as_high_level_machine())
        console.display_communication_graph(boost::intrusive_ptr<HighLevelMachine>(high_level));
    else
        console.insert(QStringLiteral("The process is not a high-level machine (e.g. a parallel composition).\n"
                                      "and thus the communication graph cannot be displayed."),
                       InteractiveConsole::ErrorText);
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
