/*
 * Completes a statement in two stages. A line that starts with "assert" and has a freshly opened
 * bracket near its end gets the model names that fit; a line that yields none of these is passed
 * whole to ExpressionAutoCompleter.
 */
#include "core/console/auto_completers/interactive_statement_auto_completer.h"

#include "core/console/auto_completers/expression_auto_completer.h"

namespace Corvane::GUI {

InteractiveStatementAutoCompleter* InteractiveStatementAutoCompleter::instance()
{
    static InteractiveStatementAutoCompleter completer;
    return &completer;
}

InteractiveStatementAutoCompleter::InteractiveStatementAutoCompleter()
    : models_{QStringLiteral("T"),  QStringLiteral("F"), QStringLiteral("FD"), QStringLiteral("R"),
              QStringLiteral("RD"), QStringLiteral("V"), QStringLiteral("VD")}
{}

QList<AutoCompleter::Completion> InteractiveStatementAutoCompleter::complete(InteractiveConsole& console,
                                                                             QString const& text) const
{
    QList<Completion> completions;
    if (text.trimmed().startsWith(QStringLiteral("assert"))) {
        // Inside an unclosed property (":[" without "]:") the model closes the
        // property's bracket; in a refinement it is followed by the "=" of "[F=".
        bool const in_property = text.contains(QStringLiteral(":[")) && !text.contains(QStringLiteral("]:"));
        bool const in_refinement = !text.contains(QStringLiteral(":["));
        int const bracket = text.lastIndexOf(QLatin1Char('['));
        // The bracket must be among the last three characters, which leaves room for a model of
        // two letters. "assert P [FD" has size 12 and its bracket at 9, so it passes; one more
        // character ends the offer.
        if ((in_property || in_refinement) && bracket >= 0 && bracket >= text.size() - 3) {
            QString const suffix = in_refinement ? QStringLiteral("=") : QStringLiteral("]");
            QString const typed = text.mid(bracket + 1);
            // For "assert P [F" this offers F, inserting "=", and FD, inserting "D="; the text
            // already typed is never inserted again.
            for (QString const& model : models_)
                if (model.startsWith(typed))
                    completions.append({model, model.mid(typed.size()) + suffix});
        }
    }
    if (completions.isEmpty())
        return ExpressionAutoCompleter::instance()->complete(console, text);
    return completions;
}

} // namespace Corvane::GUI
