/*
 * Treats the typed digits as a prefix of the index, not as a number: with 12 assertions, "1"
 * offers 1, 10 and 11 and inserts nothing, "0" and "1".
 */
#include "core/console/auto_completers/assertion_auto_completer.h"

#include "core/input/interactive_assertion.h"

namespace Corvane::GUI {

AssertionAutoCompleter* AssertionAutoCompleter::instance()
{
    static AssertionAutoCompleter completer;
    return &completer;
}

QList<AutoCompleter::Completion> AssertionAutoCompleter::complete(InteractiveConsole& console,
                                                                  QString const& text) const
{
    QString const typed = text.trimmed();
    // Starts true so that empty text skips the parse and matches every index.
    bool number = true;
    if (!typed.isEmpty())
        typed.toInt(&number, 10);
    if (!number)
        return {};

    QList<Completion> completions;
    InteractiveSession::Assertions const assertions = console.session().assertions();
    for (int index = 0; index < assertions.size(); ++index) {
        QString const shown_index = QString::number(index);
        if (!shown_index.startsWith(typed))
            continue;
        QString const first_line = assertions[index]->description().section(QLatin1Char('\n'), 0, 0).left(70);
        // The two-argument arg() replaces both markers in one pass, so a "%1" inside a description
        // stays as it is.
        completions.append({QStringLiteral("%1 (%2)").arg(shown_index, first_line), shown_index.mid(typed.size())});
    }
    return completions;
}

} // namespace Corvane::GUI
