/*
 * Offers the session's bound names that begin with the last word of the text, each paired with the
 * part still to be inserted.
 */
#include "core/console/auto_completers/expression_auto_completer.h"

#include <string>

#include "core/pretty_print.h"
#include "sessions/session.h"

namespace Corvane::GUI {

ExpressionAutoCompleter* ExpressionAutoCompleter::instance()
{
    static ExpressionAutoCompleter completer;
    return &completer;
}

ExpressionAutoCompleter::ExpressionAutoCompleter()
    : delimiters_(QStringLiteral("[.?$;{}\\[\\]()<>,+\\-/%*|=]"))
{}

QList<AutoCompleter::Completion> ExpressionAutoCompleter::complete(InteractiveConsole& console,
                                                                   QString const& text) const
{
    // For "P [] Qu" the last delimiter is the "]" at index 3, so the word is "Qu". Without a
    // delimiter the whole text is the word, untrimmed.
    int const delimiter = text.lastIndexOf(delimiters_);
    QString const word = delimiter < 0 ? text : text.mid(delimiter + 1).trimmed();

    QList<Completion> completions;
    std::shared_ptr<ProcessCompiler::Session> const session = console.session().session();
    for (std::string const& bound : session->bound_names()) {
        QString const name = to_qstring(bound);
        // An empty word, as after "P [] ", matches every name.
        if (name.startsWith(word))
            completions.append({name, name.mid(word.size())});
    }
    return completions;
}

} // namespace Corvane::GUI
