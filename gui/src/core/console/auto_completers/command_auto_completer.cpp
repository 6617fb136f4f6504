/*
 * Matches the typed text as a case-sensitive prefix of the console's command names; ":lo" and "lo"
 * both complete a command "load" by inserting "ad ".
 */
#include "core/console/auto_completers/command_auto_completer.h"

namespace Corvane::GUI {

CommandAutoCompleter* CommandAutoCompleter::instance()
{
    static CommandAutoCompleter completer;
    return &completer;
}

QList<AutoCompleter::Completion> CommandAutoCompleter::complete(InteractiveConsole& console,
                                                                QString const& text) const
{
    QString const typed = text.startsWith(QLatin1Char(':')) ? text.mid(1) : text;
    QList<Completion> completions;
    for (auto entry = console.commands().cbegin(); entry != console.commands().cend(); ++entry) {
        // A whole match returns at once and discards candidates gathered so far, so longer names
        // that begin with it are not offered.
        QString const& name = entry.key();
        // A whole name only wants the blank before its argument.
        if (name.trimmed() == typed)
            return {{QStringLiteral(" "), QStringLiteral(" ")}};
        if (name.startsWith(typed))
            completions.append({name, name.mid(typed.size()) + QLatin1Char(' ')});
    }
    return completions;
}

} // namespace Corvane::GUI
