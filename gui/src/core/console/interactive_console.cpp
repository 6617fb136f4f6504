/*
 * Turns a typed line into a command and its argument, runs or completes it, and feeds session
 * events back into the console. A line beginning with a colon is looked up by name prefix in the
 * command table; other lines go to the evaluate command whole. Executing, starting a thread and
 * completing share that lookup, but completing stays silent where the other two print an error.
 * Output goes through the pure insert and prompt operations, and the prompt text must be updated
 * before it is displayed.
 */
#include "core/console/interactive_console.h"

#include <algorithm>

#include <QFileInfo>

#include "core/console/auto_completers/auto_completer.h"
#include "core/console/auto_completers/command_auto_completer.h"
#include "core/console/command.h"
#include "core/console/commands/assertion_counterexample_command.h"
#include "core/console/commands/assertion_statistics_command.h"
#include "core/console/commands/assertions_command.h"
#include "core/console/commands/change_directory_command.h"
#include "core/console/commands/communication_graph_command.h"
#include "core/console/commands/debug_assertion_command.h"
#include "core/console/commands/evaluate_command.h"
#include "core/console/commands/get_type_command.h"
#include "core/console/commands/graph_command.h"
#include "core/console/commands/help_command.h"
#include "core/console/commands/load_command.h"
#include "core/console/commands/machine_structure_command.h"
#include "core/console/commands/option_command.h"
#include "core/console/commands/probe_command.h"
#include "core/console/commands/processes_command.h"
#include "core/console/commands/profiling_data_command.h"
#include "core/console/commands/quit_command.h"
#include "core/console/commands/reload_command.h"
#include "core/console/commands/run_assertion_command.h"
#include "core/console/commands/version_command.h"
#include "core/input/interactive_assertion.h"

namespace Corvane::GUI {

namespace {

// The line up to its first blank, colon included: how messages name a command.
QString typed_command(QString const& line)
{
    return line.section(QLatin1Char(' '), 0, 0);
}

// The longest beginning that all the inserted texts share.
QString common_prefix(QList<InteractiveConsole::Completion> const& completions)
{
    // Comparing the two extremes is enough: whatever beginning the least and the greatest text
    // share, the texts sorted between them share too. For "obe", "ocesses" and "ofiling_data" the
    // extremes are the first and the last, and the result is "o". The list must not be empty, or
    // least and greatest point at nothing.
    auto const [least, greatest] = std::minmax_element(
        completions.cbegin(), completions.cend(),
        [](InteractiveConsole::Completion const& a, InteractiveConsole::Completion const& b) {
            return a.second < b.second;
        });
    QString const& first = least->second;
    QString const& last = greatest->second;
    int length = 0;
    while (length < first.size() && first[length] == last[length])
        ++length;
    return first.left(length);
}

} // namespace

InteractiveConsole::InteractiveConsole()
{
    // Keys are names without the colon, and the map sorts them, so the order of these lines does
    // not matter. No name may be the beginning of another: typing the shorter one in full would
    // then count as ambiguous. The map does not own the commands.
    commands_.insert(QStringLiteral("assertions"), AssertionsCommand::instance());
    commands_.insert(QStringLiteral("cd"), ChangeDirectoryCommand::instance());
    commands_.insert(QStringLiteral("communication_graph"), CommunicationGraphCommand::instance());
    commands_.insert(QStringLiteral("counterexample"), AssertionCounterexampleCommand::instance());
    commands_.insert(QStringLiteral("debug"), DebugAssertionCommand::instance());
    commands_.insert(QStringLiteral("graph"), GraphCommand::instance());
    commands_.insert(QStringLiteral("help"), HelpCommand::instance());
    commands_.insert(QStringLiteral("load"), LoadCommand::instance());
    commands_.insert(QStringLiteral("options"), OptionCommand::instance());
    commands_.insert(QStringLiteral("probe"), ProbeCommand::instance());
    commands_.insert(QStringLiteral("processes"), ProcessesCommand::instance());
    commands_.insert(QStringLiteral("profiling_data"), ProfilingDataCommand::instance());
    commands_.insert(QStringLiteral("quit"), QuitCommand::instance());
    commands_.insert(QStringLiteral("reload"), ReloadCommand::instance());
    commands_.insert(QStringLiteral("run"), RunAssertionCommand::instance());
    commands_.insert(QStringLiteral("statistics"), AssertionStatisticsCommand::instance());
    commands_.insert(QStringLiteral("structure"), MachineStructureCommand::instance());
    commands_.insert(QStringLiteral("type"), GetTypeCommand::instance());
    commands_.insert(QStringLiteral("version"), VersionCommand::instance());
    connect(&session_, &InteractiveSession::file_is_modified_changed, this, &InteractiveConsole::file_modified_changed);
    connect(&session_, &InteractiveSession::file_name_changed, this, &InteractiveConsole::file_name_changed);
    connect(&session_, &InteractiveSession::error_encountered, this, &InteractiveConsole::session_error);
    connect(&session_, &InteractiveSession::warning_encountered, this, &InteractiveConsole::session_warning);
    prompt_ = QStringLiteral("> ");
}

InteractiveConsole::~InteractiveConsole() = default;

void InteractiveConsole::update_prompt()
{
    QString const file_name = session_.file_name();
    if (file_name.isEmpty()) {
        prompt_ = QStringLiteral("> ");
        return;
    }
    QString const shown = QFileInfo(file_name).fileName();
    prompt_ = (session_.file_is_modified() ? QStringLiteral("%1*> ") : QStringLiteral("%1> ")).arg(shown);
}

void InteractiveConsole::insert_in_columns(QStringList const& texts, TextBlockType type)
{
    insert(wrap_text_into_columns(texts), type);
}

std::pair<Command*, bool> InteractiveConsole::command_for_string(QString const& line) const
{
    // A bare ":" gives an empty name, which every key starts with. ":re" finds only "reload",
    // while ":pro" finds "probe" first, then "processes" and "profiling_data", so it returns the
    // probe command flagged as ambiguous.
    QString const name = typed_command(line).mid(1);
    Command* found = nullptr;
    bool ambiguous = false;
    for (auto entry = commands_.cbegin(); entry != commands_.cend(); ++entry) {
        if (!entry.key().startsWith(name))
            continue;
        if (found)
            ambiguous = true;
        else
            found = entry.value();
    }
    return {found, ambiguous};
}

std::pair<Command*, QString> InteractiveConsole::command_argument_for_string(QString const& line)
{
    if (!line.startsWith(QLatin1Char(':')))
        return {EvaluateCommand::instance(), line};
    auto const [command, ambiguous] = command_for_string(line);
    // The ambiguity test comes first because an ambiguous name also yields a non-null command.
    if (ambiguous) {
        insert(QStringLiteral("Ambiguous command %1").arg(typed_command(line)), ErrorText);
        return {nullptr, {}};
    }
    if (!command) {
        insert(QStringLiteral("Unrecognised command %1").arg(typed_command(line)), ErrorText);
        return {nullptr, {}};
    }
    // ":load a b" gives "a b"; ":load" alone gives an empty string.
    int const blank = line.indexOf(QLatin1Char(' '));
    return {command, blank < 0 ? QString() : line.mid(blank + 1)};
}

void InteractiveConsole::handle_command(QString const& line, Canceller* canceller)
{
    auto const [command, argument] = command_argument_for_string(line);
    if (command)
        command->execute(*this, argument, canceller);
}

CommandThread* InteractiveConsole::handle_command_async(QString const& line, Canceller* canceller)
{
    // The lookup, with any error message, happens on the calling thread; only the command itself
    // is left to the new thread.
    auto const [command, argument] = command_argument_for_string(line);
    return command ? command->create_command_thread(*this, argument, canceller) : nullptr;
}

InteractiveConsole::AutocompleteResult InteractiveConsole::autocomplete(QString const& line)
{
    AutocompleteResult result;
    int const blank = line.indexOf(QLatin1Char(' '));
    if (!line.startsWith(QLatin1Char(':'))) {
        result.completions = EvaluateCommand::instance()->autocompleter()->complete(*this, line);
    } else if (blank < 0) {
        result.completions = CommandAutoCompleter::instance()->complete(*this, line);
    } else {
        auto const [command, ambiguous] = command_for_string(line);
        // A prefix such as ":s" returns a command although it is ambiguous, so both values are
        // tested; a command without a completer leaves the list empty.
        if (command && !ambiguous && command->autocompleter())
            result.completions = command->autocompleter()->complete(*this, line.mid(blank + 1));
    }
    if (!result.completions.isEmpty()) {
        // One shared beginning replaces the whole list, so a single candidate is reduced to its
        // inserted text as well. When the texts share nothing, the list stays as it is for
        // display.
        QString const prefix = common_prefix(result.completions);
        if (!prefix.isEmpty())
            result.completions = {{prefix, prefix}};
    }
    result.block_type = CompletionText;
    return result;
}

QSharedPointer<InteractiveAssertion> InteractiveConsole::assertion_at_index(QString const& text)
{
    bool number = false;
    int const index = text.toInt(&number, 10);
    InteractiveSession::Assertions const assertions = session_.current_assertions();
    // An empty text fails too, since toInt then clears the flag. With two assertions "0" and "1"
    // pass, while "2", "-1" and "x" are reported.
    if (number && index >= 0 && index < assertions.size())
        return assertions[index];
    insert(QStringLiteral("%1 is not a valid index of an assertion").arg(text), ErrorText);
    return {};
}

QSharedPointer<InteractiveAssertion> InteractiveConsole::checked_assertion_at_index(QString const& text)
{
    QSharedPointer<InteractiveAssertion> const assertion = assertion_at_index(text);
    // A null assertion was reported by assertion_at_index, so it passes through without a second
    // message.
    if (assertion && assertion->status() != InteractiveAssertion::Finished) {
        insert(QStringLiteral("The assertion has not been checked"), ErrorText);
        return {};
    }
    return assertion;
}

bool InteractiveConsole::completion_comparator(Completion const& first, Completion const& second)
{
    return first.first.toLower() < second.first.toLower();
}

QString InteractiveConsole::wrap_text_into_columns(QStringList const& texts)
{
    int longest = 0;
    for (QString const& text : texts)
        longest = std::max(longest, static_cast<int>(text.size()));
    int const column_width = longest + 2;
    int const line_width = characters_per_line();
    QString result;
    int used = 0;
    for (QString const& text : texts) {
        // With a longest text of 4 characters the columns are 6 wide; on a line of 13 the second
        // text ends at 12, and the third would reach 18, so it starts a new line.
        if (used + column_width > line_width) {
            result += QLatin1Char('\n');
            used = 0;
        }
        result += text.leftJustified(column_width);
        used += column_width;
    }
    return result;
}

void InteractiveConsole::session_error(QString const& error)
{
    insert(error, ErrorText);
}

void InteractiveConsole::session_warning(QString const& warning)
{
    insert(warning, WarningText);
}

void InteractiveConsole::file_modified_changed()
{
    // The prompt text is rebuilt first, so that the redraw can show the new marker; the prompt
    // stays in place because the file is still the same one.
    update_prompt();
    display_prompt(true);
}

void InteractiveConsole::file_name_changed()
{
    update_prompt();
    display_prompt(false);
}

} // namespace Corvane::GUI
