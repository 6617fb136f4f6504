/*
 * Splits the argument into a subcommand and a rest, then reads or changes the registered options
 * and prints the outcome. An empty argument and "list" print the whole table, while the other
 * subcommands take an option name from the rest. That name passes through known() before it is
 * used, and known() itself reports a name that is not registered. Values are read from Options at
 * the moment of printing, so the output reflects earlier changes.
 */
#include "core/console/commands/option_command.h"

#include <string>

#include <QStringList>

#include "core/console/auto_completers/option_auto_completer.h"
#include "core/console/interactive_console.h"
#include "core/pretty_print.h"
#include "runtime/options.h"

namespace Corvane::GUI {

namespace {

// The whole text of the option's value, blanks included.
QString current_value(QString const& name)
{
    return to_qstring(Options::value_text(name.toStdString()));
}

// Joins the values in their stored order, so "a" and "b" give "a, b". Both callers test for an
// empty list first, so no heading is printed without values after it.
QString allowed_values(Options::OptionInformation const& information)
{
    QStringList values;
    for (std::string const& value : information.allowed_values)
        values.append(to_qstring(value));
    return values.join(QStringLiteral(", "));
}

// True for a registered option; otherwise reports the name.
bool known(InteractiveConsole& console, QString const& name)
{
    if (Options::option_information(name.toStdString()))
        return true;
    console.insert(QStringLiteral("%1 is not a recognised option").arg(name), InteractiveConsole::ErrorText);
    return false;
}

void show_help(InteractiveConsole& console, QString const& name)
{
    if (!known(console, name))
        return;
    // The dereference relies on the known() check above, which has just found this name.
    Options::OptionInformation const information = *Options::option_information(name.toStdString());
    auto const yes_no = [](bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); };
    // A single arg call fills all six places in one pass, so a "%1" inside a description or a
    // value is printed as it is and not taken for a place to fill.
    QString text = QStringLiteral(
                       "%1: %2\nDefault value: %3\nCurrent value: %4\nRequires reload: %5\nRequires restart: %6\n")
                       .arg(name, to_qstring(information.description), to_qstring(information.default_value),
                            current_value(name), yes_no(information.requires_reload),
                            yes_no(information.requires_restart));
    if (!information.allowed_values.empty())
        text += QStringLiteral("\nAvaliable options: %1").arg(allowed_values(information));
    console.insert(text, InteractiveConsole::OutputText);
}

// "<option> <value>": the value is the rest after the first blank, trimmed.
void set_option(InteractiveConsole& console, QString const& rest)
{
    // For "a  b c" the blank is at 1, which gives the name "a" and, once trimmed, the value "b c";
    // later blanks stay in the value. Without a blank the whole text is the name, and an empty
    // value goes to set_value.
    int const blank = rest.indexOf(QLatin1Char(' '));
    QString const name = blank < 0 ? rest : rest.left(blank);
    QString const value = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
    if (!known(console, name))
        return;
    Options::OptionInformation const information = *Options::option_information(name.toStdString());
    std::string const message = Options::set_value(name.toStdString(), value.toStdString());
    // An empty message means that the value was accepted; any other text is the reason for the
    // refusal and is printed as an error below.
    if (message.empty()) {
        // Restart is tested first, so an option that needs both a restart and a reload gives only
        // the restart warning. One that needs neither is set without any output.
        if (information.requires_restart)
            console.insert(QStringLiteral("Warning: option will not take affect until Orvel is restarted."),
                           InteractiveConsole::WarningText);
        else if (information.requires_reload)
            console.insert(QStringLiteral("Warning: option will not take affect until the current file is "
                                          "reloaded\n(using :reload), or until a new file is loaded (using :load)."),
                           InteractiveConsole::WarningText);
        return;
    }
    QString text = to_qstring(message);
    // A refusal also names the values to choose from, provided the option has a list of them.
    if (!information.allowed_values.empty())
        text += QStringLiteral("\nAvailable options: ") + allowed_values(information);
    console.insert(text, InteractiveConsole::ErrorText);
}

} // namespace

OptionCommand* OptionCommand::instance()
{
    static OptionCommand command;
    return &command;
}

AutoCompleter* OptionCommand::autocompleter() const
{
    return OptionAutoCompleter::instance();
}

void OptionCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    QString const words = argument.trimmed();
    if (words.isEmpty()) {
        list_options(console);
        return;
    }
    // For "set a b c" the blank is at 3, so the subcommand is "set" and the rest is "a b c", which
    // set_option splits again. A bare "get" leaves the rest empty, and known() then looks up an
    // empty name.
    int const blank = words.indexOf(QLatin1Char(' '));
    QString const subcommand = (blank < 0 ? words : words.left(blank)).trimmed();
    QString const rest = blank < 0 ? QString() : words.mid(blank).trimmed();
    if (subcommand == QLatin1String("list")) {
        list_options(console);
    } else if (subcommand == QLatin1String("get")) {
        if (known(console, rest))
            console.insert(QStringLiteral("%1: %2").arg(rest, current_value(rest)), InteractiveConsole::OutputText);
    } else if (subcommand == QLatin1String("help")) {
        show_help(console, rest);
    } else if (subcommand == QLatin1String("set")) {
        set_option(console, rest);
    } else if (subcommand == QLatin1String("reset")) {
        // A successful reset prints nothing; only an unknown name produces output.
        if (known(console, rest))
            Options::reset_value(rest.toStdString());
    } else {
        console.insert(QStringLiteral("Unrecognised options command %1").arg(subcommand), InteractiveConsole::ErrorText);
    }
}

void OptionCommand::list_options(InteractiveConsole& console) const
{
    QString listing;
    for (auto const& [name, information] : Options::available_options())
        listing += QStringLiteral("%1: %2 (%3)\n")
                       .arg(to_qstring(name), to_qstring(information.description), current_value(to_qstring(name)));
    // Removes the newline after the last row. With no options the listing is empty, and chopping
    // it leaves it empty.
    listing.chop(1);
    console.insert(listing, InteractiveConsole::OutputText);
}

QString const& OptionCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":options or :options list\nLists the available options.\n:options get <key>\nGives the current value of the specified option.\n:options help <key>\nDisplays help information about the given option.\n:options reset <key>\nResets the option to the default value.\n:options set <key> <value>\nSets the value of the specified option.\n");
    return text;
}

QString const& OptionCommand::short_description() const
{
    static QString const text = QStringLiteral("Manipulates various options");
    return text;
}

} // namespace Corvane::GUI
