/*
 * Completes the options command word by word. complete first works out which word is being typed,
 * then picks the candidates: the subcommands for word 0, the option names for word 1, and the
 * allowed values for word 2 after "set". The names and values are read from Options at each call,
 * and add_candidates filters them by what has been typed.
 */
#include "core/console/auto_completers/option_auto_completer.h"

#include <map>
#include <string>

#include <QStringList>

#include "core/pretty_print.h"
#include "runtime/options.h"

namespace Corvane::GUI {

namespace {

using Completion = InteractiveConsole::Completion;

// The candidates that begin with the typed text, each inserted with a blank after it.
void add_candidates(QList<Completion>& completions, QStringList const& candidates, QString const& typed)
{
    // For the typed text "se" the candidate "set" is shown whole, but only "t " is inserted.
    for (QString const& candidate : candidates)
        if (candidate.startsWith(typed))
            completions.append({candidate, candidate.mid(typed.size()) + QLatin1Char(' ')});
}

QStringList option_names()
{
    QStringList names;
    for (auto const& [name, information] : Options::available_options())
        names.append(to_qstring(name));
    return names;
}

// The allowed values of the option, in their registered order; none for an unknown option.
QStringList allowed_values(QString const& option)
{
    QStringList values;
    // An unknown option gives a null pointer here, so the list stays empty and nothing is offered.
    if (Options::OptionInformation const* information = Options::option_information(option.toStdString()))
        for (std::string const& value : information->allowed_values)
            values.append(to_qstring(value));
    return values;
}

} // namespace

OptionAutoCompleter* OptionAutoCompleter::instance()
{
    static OptionAutoCompleter completer;
    return &completer;
}

QList<AutoCompleter::Completion> OptionAutoCompleter::complete(InteractiveConsole&, QString const& text) const
{
    // Trimming drops the closing blank, so the index below has to look at text itself: "set" is
    // word 0, while "set " has no inner blank but ends in one, which makes it word 1.
    QString const typed = text.trimmed();
    // The index of the word being typed.
    int const word = static_cast<int>(text.simplified().count(QLatin1Char(' '))) +
                     (text.endsWith(QLatin1Char(' ')) ? 1 : 0);
    QList<Completion> completions;
    if (word == 0) {
        add_candidates(completions, {"get", "help", "list", "reset", "set"}, typed);
        return completions;
    }
    int const blank = typed.indexOf(QLatin1Char(' '));
    QString const subcommand = blank < 0 ? typed : typed.left(blank);
    QString const rest = blank < 0 ? QString() : typed.mid(blank + 1);
    if (subcommand == QLatin1String("list"))
        return {};
    // Only "set" goes on to a further word; the other three subcommands end with the option name.
    if (word == 1 && QStringList{"reset", "get", "help", "set"}.contains(subcommand)) {
        add_candidates(completions, option_names(), rest);
    } else if (word == 2 && subcommand == QLatin1String("set")) {
        // For "set x " rest is "x" without a blank, so the option is "x", the value is empty and
        // every allowed value is offered.
        int const value_blank = rest.indexOf(QLatin1Char(' '));
        QString const option = value_blank < 0 ? rest : rest.left(value_blank);
        QString const value = value_blank < 0 ? QString() : rest.mid(value_blank + 1);
        add_candidates(completions, allowed_values(option), value);
    }
    return completions;
}

} // namespace Corvane::GUI
