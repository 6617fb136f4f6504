/*
 * Turns the argument into a machine and hands it to the console to be drawn as a graph. The shared
 * show_machine_in_model does the work up to that point: it splits off the model word, builds the
 * machine and reports what fails. The callback given to it here adds only the display step.
 */
#include "core/console/commands/graph_command.h"

#include "core/console/auto_completers/expression_auto_completer.h"
#include "core/console/commands/process_machines.h"
#include "core/console/interactive_console.h"

namespace Corvane::GUI {

GraphCommand* GraphCommand::instance()
{
    static GraphCommand command;
    return &command;
}

AutoCompleter* GraphCommand::autocompleter() const
{
    return ExpressionAutoCompleter::instance();
}

void GraphCommand::execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const
{
    // The callback runs at most once, and only with a machine that was really built: "[F] P"
    // reaches it with the model F and the machine of P.
    show_machine_in_model(console, argument, canceller, [](InteractiveConsole& console, ProcessCompiler::SemanticModel model, MachinePtr const& machine) {
        console.display_machine_graph(model, machine);
    });
}

std::pair<ProcessCompiler::SemanticModel, QString> GraphCommand::model_from_string(InteractiveConsole& console,
                                                                                QString const& argument) const
{
    // The qualifier picks the free function; without it the name would find this method, which
    // would call itself without end.
    return GUI::model_from_string(console, argument);
}

QString const& GraphCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":graph <process expression>\n:graph [Model] <process expression>\nDisplays a graph of the LTS of the specified processs. The graph is rendered\nusing GraphViz and requires the machine to be enumerated first. Therefore, it\nwould be unwise to attempt to display processes that are likely to have more\nthan 1000 states (or so).\n\nThe semantic model in which the machine is constructed can be specified by\npre-pending [T], [F], [FD] etc. For example, :graph [F] P, would display\na graph of P in the failures model. If no model is specified it defaults\nto the failures-divergences model.\n");
    return text;
}

QString const& GraphCommand::short_description() const
{
    static QString const text = QStringLiteral("Displays the LTS of the given process");
    return text;
}

} // namespace Corvane::GUI
