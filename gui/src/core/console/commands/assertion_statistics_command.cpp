/*
 * Reports how far a check has come, or how it ended. execute gathers lines in one list: the
 * status, the compilation time and, once checking has begun, the checking time. If there are
 * progress samples, the latest is visited by an AssertionStatisticsPrinter, which appends the
 * state, transition and storage lines to the same list and keeps the storage figures. execute
 * reads those figures after the visit to form the last line, then inserts the whole list at once.
 */
#include "core/console/commands/assertion_statistics_command.h"

#include <cmath>

#include <QDateTime>

#include "core/assertion_figures.h"
#include "core/console/auto_completers/assertion_auto_completer.h"
#include "core/console/interactive_console.h"
#include "core/input/interactive_assertion.h"
#include "core/pretty_print.h"
#include "refinement/assertion.h"
#include "refinement/bfs_progress.h"

namespace Corvane::GUI {

namespace {

QString status_text(InteractiveAssertion const& assertion)
{
    switch (assertion.status()) {
    case InteractiveAssertion::Queued: return QStringLiteral("Queued");
    case InteractiveAssertion::Compiling: return QStringLiteral("Compiling");
    case InteractiveAssertion::Compiled: return QStringLiteral("Compiled");
    case InteractiveAssertion::CompilationFailed: return QStringLiteral("Compilation Failed");
    case InteractiveAssertion::Checking: return QStringLiteral("Checking");
    case InteractiveAssertion::Finished:
        // The refinement assertion is asked for its result only once the status is Finished; the
        // other states do not touch it.
        return assertion.refinement_assertion()->passed() ? QStringLiteral("Passed") : QStringLiteral("Failed");
    // execute turns NotStarted away before it asks for this text, so the empty string is not
    // printed from there. The switch has no default, which lets a compiler warn about an
    // enumerator that is added but not handled.
    case InteractiveAssertion::NotStarted: break;
    }
    return {};
}

} // namespace

// Both arguments are kept by reference, the shared pointer included, so neither may be a
// temporary: they have to outlive the printer.
AssertionStatisticsPrinter::AssertionStatisticsPrinter(QStringList& output,
                                                       QSharedPointer<InteractiveAssertion> const& assertion)
    : output_(output), assertion_(assertion)
{}

AssertionStatisticsPrinter::~AssertionStatisticsPrinter() = default;

void AssertionStatisticsPrinter::visit_progress(BFSProgress const& progress)
{
    CheckRates const rates = check_rates(*assertion_, progress);
    // The record's storage is added to storage_, which the caller reads through storage() after
    // the visit; before it, the figures are those of a fresh Statistics.
    storage_.combine(total_storage(progress));
    QString const word = assertion_->status() == InteractiveAssertion::Finished ? QStringLiteral("Visited")
                                                                                 : QStringLiteral("Visiting");
    // The L in a place marker asks for the locale's digit grouping, so 1234567 states read
    // 1,234,567 in an English locale. The rates are rounded to whole numbers by the precision 0.
    output_.append(QStringLiteral("States: %1 %L2 over %L3 plys at %L4 states/second (%L5 minutes/gigastate)")
                       .arg(word)
                       .arg(static_cast<qulonglong>(progress.visited_states()))
                       .arg(static_cast<qulonglong>(progress.visited_plys().size()))
                       .arg(rates.states, 0, 'f', 0)
                       .arg(rates.minutes_per_gigastate, 0, 'f', 0));
    output_.append(QStringLiteral("Transitions: %1 %L2 at %L3 transitions/second")
                       .arg(word)
                       .arg(static_cast<qulonglong>(progress.visited_transitions()))
                       .arg(rates.transitions, 0, 'f', 0));
    // The ratio may be infinite or not a number, for instance when its divisor is zero; the line
    // then shows 0.00.
    double const ratio = storage_.compression_ratio();
    // arg() fills the lowest marker still left, so although the numbering starts at %2 the first
    // value, the cache size, goes there and the block count goes to %L6.
    output_.append(QStringLiteral("Total Storage: %2 cache, %3 compressed, %4 raw (%5), %L6 blocks")
                       .arg(format_bytes(storage_.cache_size()))
                       .arg(format_bytes(storage_.ultimate_store_statistics().stored_bytes()))
                       .arg(format_bytes(storage_.compressed_store_statistics().stored_bytes()))
                       .arg(std::isfinite(ratio) ? ratio : 0.0, 0, 'f', 2)
                       .arg(storage_.allocated_blocks()));
}

void AssertionStatisticsPrinter::visit_progress(Progress const&)
{}

AssertionStatisticsCommand* AssertionStatisticsCommand::instance()
{
    static AssertionStatisticsCommand command;
    return &command;
}

AutoCompleter* AssertionStatisticsCommand::autocompleter() const
{
    return AssertionAutoCompleter::instance();
}

void AssertionStatisticsCommand::execute(InteractiveConsole& console, QString const& argument, Canceller*) const
{
    QSharedPointer<InteractiveAssertion> const assertion = console.assertion_at_index(argument);
    if (!assertion)
        return;
    InteractiveAssertion::Status const status = assertion->status();
    // This returns before the time stamps are read, since an assertion that has not started has no
    // times to report.
    if (status == InteractiveAssertion::NotStarted) {
        console.insert(QStringLiteral("The assertion checking has not started"), InteractiveConsole::ErrorText);
        return;
    }
    QStringList lines{QStringLiteral("Status: %1").arg(status_text(*assertion))};
    // While the compilation is still running its end time is not used; the span runs to the
    // current time instead. A compilation begun 1.5 seconds ago reads "Compiling for 1.50s", and a
    // finished one of that length "Compiled in 1.50s".
    bool const compiling = status == InteractiveAssertion::Compiling;
    lines.append(QStringLiteral("%1 %2s")
                     .arg(compiling ? QStringLiteral("Compiling for") : QStringLiteral("Compiled in"))
                     .arg(seconds_between(assertion->compilation_start_time(),
                                          compiling ? QDateTime::currentDateTime()
                                                    : assertion->compilation_end_time()),
                          0, 'f', 2));
    if (status == InteractiveAssertion::Checking || status == InteractiveAssertion::Finished) {
        bool const checking = status == InteractiveAssertion::Checking;
        lines.append(QStringLiteral("%1 %2s")
                         .arg(checking ? QStringLiteral("Checking for") : QStringLiteral("Checked in"))
                         .arg(seconds_between(assertion->checking_start_time(),
                                              checking ? QDateTime::currentDateTime()
                                                       : assertion->checking_end_time()),
                              0, 'f', 2));
        // The test for zero also guards the subtraction below: count is unsigned, so 0 - 1 would
        // wrap round to a huge index.
        if (unsigned const count = assertion->progress_sample_count()) {
            AssertionStatisticsPrinter printer(lines, assertion);
            // accept calls the visit_progress overload that fits the record. For a record that is
            // not breadth-first no lines are added, yet the line on bytes per state still follows.
            assertion->progress_sample(count - 1).second->accept(printer);
            // storage() is filled by the visit, so this has to come after accept.
            double const ratio = printer.storage().compression_ratio();
            // A ratio that is not a number is replaced by 1.0, which keeps it from spreading
            // through the figures of this line.
            lines.append(bytes_per_state_line(assertion->refinement_assertion()->per_node_storage(),
                                              std::isnan(ratio) ? 1.0 : ratio));
        }
    }
    console.insert(lines.join(QLatin1Char('\n')), InteractiveConsole::OutputText);
}

QString const& AssertionStatisticsCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":statistics <assertion index>\nDisplays statistics about the assertion, providing checking has started.\nThe statistics include the number of state pairs and transitions visited,\nalong with details regarding the memory consumption and timings.");
    return text;
}

QString const& AssertionStatisticsCommand::short_description() const
{
    static QString const text = QStringLiteral("Displays statistics about an assertion that is, or has, been checked");
    return text;
}

} // namespace Corvane::GUI
