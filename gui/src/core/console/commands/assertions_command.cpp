/*
 * Lists the current assertions of the console's session, one line each with its index and
 * description, and refuses an argument. The lines are joined and inserted in one call.
 */
#include "core/console/commands/assertions_command.h"

#include <QStringList>

#include "core/console/interactive_console.h"
#include "core/input/interactive_assertion.h"

namespace Corvane::GUI {

AssertionsCommand* AssertionsCommand::instance()
{
    static AssertionsCommand command;
    return &command;
}

AutoCompleter* AssertionsCommand::autocompleter() const
{
    return nullptr;
}

void AssertionsCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    // Blanks alone count as no argument, so a trailing space after the command does no harm.
    if (!argument.trimmed().isEmpty()) {
        console.insert(QStringLiteral("Did not expect an argument"), InteractiveConsole::ErrorText);
        return;
    }
    // The list is held in a local object, so the size, the indices and the descriptions all come
    // from the same list.
    InteractiveSession::Assertions const assertions = console.session().current_assertions();
    QStringList lines;
    // Indices start at 0; with no assertions the loop is skipped and an empty text is inserted.
    for (int index = 0; index < assertions.size(); ++index)
        lines.append(QStringLiteral("%1: %2").arg(index).arg(assertions[index]->description()));
    console.insert(lines.join(QLatin1Char('\n')), InteractiveConsole::OutputText);
}

QString const& AssertionsCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":assertions\nLists all assertions currently defined.");
    return text;
}

QString const& AssertionsCommand::short_description() const
{
    static QString const text = QStringLiteral("Prints the list of all assertions");
    return text;
}

} // namespace Corvane::GUI
