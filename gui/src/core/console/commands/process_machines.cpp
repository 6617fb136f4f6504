/*
 * Takes a viewer command's argument from text to machine. The text is split into a model and an
 * expression, the session parses the expression, and the compiler evaluates it in that model. Each
 * step reports its own failure and returns a marker, the default model or a null machine, at which
 * show_machine_in_model stops. The display callback therefore runs only when every step has
 * succeeded.
 */
#include "core/console/commands/process_machines.h"

#include <memory>

#include <QMap>

#include "core/console/interactive_console.h"
#include "core/pretty_print.h"
#include "errors/compiler_error.h"
#include "expressions/process_expression.h"

namespace Corvane::GUI {

std::pair<ProcessCompiler::SemanticModel, QString> model_from_string(InteractiveConsole& console,
                                                                     QString const& argument)
{
    using ProcessCompiler::SemanticModel;
    // The words are matched exactly, including case, so "[f]" is an unknown model.
    static QMap<QString, SemanticModel> const models{
        {QStringLiteral("T"), SemanticModel::T},
        {QStringLiteral("F"), SemanticModel::F},
        {QStringLiteral("FD"), SemanticModel::FD},
        {QStringLiteral("R"), SemanticModel::R},
        {QStringLiteral("RD"), SemanticModel::RD},
        {QStringLiteral("V"), SemanticModel::V},
        {QStringLiteral("VD"), SemanticModel::VD},
    };
    int const blank = argument.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {SemanticModel::FD, argument};
    QString const head = argument.left(blank).trimmed();
    int const close = head.indexOf(QLatin1Char(']'));
    // A closing bracket at 1 means empty brackets, and -1 means there is none; both leave the
    // argument whole. So "P [] Q", whose head is "P", and "[] P" are read as plain expressions in
    // the failures-divergences model.
    if (head.isEmpty() || !head.startsWith(QLatin1Char('[')) || close < 2)
        return {SemanticModel::FD, argument};
    QString const name = head.mid(1, close - 1);
    auto const model = models.find(name);
    if (model == models.end()) {
        console.insert(QStringLiteral("The model %1 is not a recognised model").arg(name),
                       InteractiveConsole::ErrorText);
        return {SemanticModel::Default, argument};
    }
    // For "[FD] P" the blank is at 4 and the bracket at 3, so the name is "FD" and the expression
    // is " P", with its leading blank kept.
    return {model.value(), argument.mid(blank)};
}

MachinePtr machine_of_process(InteractiveConsole& console, QString const& expression,
                              ProcessCompiler::SemanticModel model, Canceller* canceller)
{
    std::shared_ptr<ProcessCompiler::Session> const session = console.session().session();
    std::unique_ptr<ProcessCompiler::ProcessExpression> const process = console.session().parse_process(expression);
    if (!process)
        return nullptr;
    // Parsing stays outside the try block because its failure shows as null; here only compiler
    // errors are reported, and a cancellation passes through to the caller.
    try {
        return process->evaluate_to_machine(*session, model, canceller);
    } catch (ProcessCompiler::CompilerError const& error) {
        console.insert(to_qstring(error.to_string(session.get(), false)), InteractiveConsole::ErrorText);
        return nullptr;
    }
}

void show_machine_in_model(
    InteractiveConsole& console, QString const& argument, Canceller* canceller,
    std::function<void(InteractiveConsole&, ProcessCompiler::SemanticModel, MachinePtr const&)> const& show)
{
    if (argument.trimmed().isEmpty()) {
        console.insert(QStringLiteral("Expected an expression to evaluate"), InteractiveConsole::ErrorText);
        return;
    }
    auto const [model, expression] = model_from_string(console, argument);
    // The default model is absent from the table of words, so it can only mean an unknown word
    // that has already been reported.
    if (model == ProcessCompiler::SemanticModel::Default)
        return;
    if (MachinePtr const machine = machine_of_process(console, expression, model, canceller))
        show(console, model, machine);
}

} // namespace Corvane::GUI
