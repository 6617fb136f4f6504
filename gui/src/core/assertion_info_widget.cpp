/*
 * Shows one assertion in a tool window: status, times, rates, storage and two graphs over time.
 * The assertion's signals and a one-second timer lead to new_sample_taken, directly or through
 * update_display. It sets the status and the visibility of the widgets, and in a running or
 * finished check sends the progress record through visit_progress for the figures. That visit has
 * to come before the bytes-per-state line, which uses the compression ratio it stores. The graphs'
 * data sources listen to the assertion themselves and read its samples on demand.
 */
#include "core/assertion_info_widget.h"

#include <cmath>
#include <vector>

#include <QAction>
#include <QDateTime>
#include <QKeySequence>
#include <QScrollBar>

#include "core/assertion_figures.h"
#include "core/input/interactive_assertion.h"
#include "core/pretty_print.h"
#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "core/viewer_openers.h"
#include "lts/high_level_machine.h"
#include "lts/machine.h"
#include "refinement/assertion.h"
#include "refinement/bfs_progress.h"
#include "refinement/negated_assertion.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"

namespace Corvane::GUI {

namespace {

using Statistics = CachingStorageManager::Statistics;

// The palette's role in that colour, for every colour group.
void set_colour(QPalette& palette, QPalette::ColorRole role, QColor const& colour)
{
    // QPalette::All covers the active, inactive and disabled groups, so the colour does not change
    // when the window loses the focus.
    palette.setBrush(QPalette::All, role, QBrush(colour, Qt::SolidPattern));
}

} // namespace

// Finds the machine that the viewers open: the machine of a property, the implementation of a
// refinement, and for a negated assertion whatever its inner assertion gives, through as many
// negations as there are. Null for no assertion and for other kinds. The kind picks the branch and
// the dynamic_cast confirms it, so an assertion that reports a kind without being of that class
// gives null and not a bad cast.
boost::intrusive_ptr<Machine> extract_machine(boost::intrusive_ptr<Assertion> const& assertion)
{
    if (!assertion)
        return nullptr;
    switch (assertion->kind()) {
    case 0:
        if (auto const* negated = dynamic_cast<NegatedAssertion const*>(assertion.get()))
            return extract_machine(negated->get_inner_assertion());
        return nullptr;
    case 1:
        if (auto const* property = dynamic_cast<PropertyAssertion const*>(assertion.get()))
            return property->machine();
        return nullptr;
    case 2:
        if (auto const* refinement = dynamic_cast<RefinementAssertion const*>(assertion.get()))
            return refinement->implementation();
        return nullptr;
    default: return nullptr;
    }
}

AssertionRateDataSource::AssertionRateDataSource(InteractiveAssertion const& assertion) : assertion_(assertion)
{
    // The assertion is a QObject and cannot be copied, so the source refers to the caller's, which
    // must exist for as long as points are read. With this source as the receiver, the connection
    // ends when the source is destroyed.
    connect(&assertion, &InteractiveAssertion::new_sample_taken, this, &AssertionRateDataSource::new_sample_taken);
}

quint32 AssertionRateDataSource::points() const
{
    return assertion_.progress_sample_count();
}

QPointF AssertionRateDataSource::point(unsigned index) const
{
    // Intervals by the monotonic clock: a check may run across midnight.
    auto const states = [this](unsigned i) -> std::uint64_t {
        // A sample that is no breadth-first record counts as 0 states.
        BFSProgress const* const progress = breadth_first(assertion_.progress_sample(i).second);
        return progress ? progress->visited_states() : 0;
    };
    std::int64_t const time = assertion_.progress_sample_milliseconds(index);
    // The first sample has none before it, so its interval runs from millisecond 0 and its gain
    // from 0 states.
    std::int64_t const previous_time = index == 0 ? 0 : assertion_.progress_sample_milliseconds(index - 1);
    std::uint64_t const previous_states = index == 0 ? 0 : states(index - 1);
    // Kept at 1 or more, as two samples may carry the same millisecond and the interval is a
    // divisor.
    std::int64_t interval = time - previous_time;
    if (interval <= 0)
        interval = 1;
    std::uint64_t const rate = (states(index) - previous_states) / static_cast<std::uint64_t>(interval) * 1000;
    return {time / 1000.0, static_cast<double>(static_cast<std::uint32_t>(rate))};
}

QString AssertionRateDataSource::format_y_value(double y) const
{
    return QStringLiteral("%1 states/s").arg(y, 0, 'f', 0);
}

void AssertionRateDataSource::new_sample_taken(std::pair<QTime, const Progress*>)
{
    // The new sample is the last one, so its index is the count less one. With no samples there is
    // no point to announce, and the unsigned subtraction would wrap round to a huge index.
    if (unsigned const count = assertion_.progress_sample_count())
        Q_EMIT new_point_added(count - 1);
}

MemoryUsageDataSource::MemoryUsageDataSource(InteractiveAssertion const& assertion) : assertion_(assertion)
{
    connect(&assertion, &InteractiveAssertion::new_sample_taken, this, &MemoryUsageDataSource::new_sample_taken);
}

quint32 MemoryUsageDataSource::points() const
{
    return assertion_.progress_sample_count();
}

QPointF MemoryUsageDataSource::point(unsigned index) const
{
    BFSProgress const* const progress = breadth_first(assertion_.progress_sample(index).second);
    // The bytes held by the ultimate stores of all four storages together; 0 for a sample that is
    // no breadth-first record, so that the graph still has a point for each sample.
    double const bytes =
        progress ? static_cast<double>(total_storage(*progress).ultimate_store_statistics().stored_bytes()) : 0;
    return {assertion_.progress_sample_milliseconds(index) / 1000.0, bytes};
}

QString MemoryUsageDataSource::format_y_value(double y) const
{
    // Converting a negative double to an unsigned type is undefined, so a value below zero is
    // shown as 0 bytes.
    return format_bytes(y > 0 ? static_cast<unsigned long>(y) : 0);
}

void MemoryUsageDataSource::new_sample_taken(std::pair<QTime, const Progress*>)
{
    // As for the rates, the index of the last sample, and no signal while there are none.
    if (unsigned const count = assertion_.progress_sample_count())
        Q_EMIT new_point_added(count - 1);
}

// Builds the window, colours it, connects it and fills it once. A previous_scroll_maximum of -1
// means that none has been recorded yet, and a ratio of 1.0 leaves the byte figures unscaled until
// a breadth-first record gives another.
AssertionInfoWidget::AssertionInfoWidget(QSharedPointer<InteractiveAssertion> const& assertion,
                                         SessionActionTracker& tracker, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), refresh_timer(this), assertion(assertion),
      previous_scroll_maximum(-1), compression_ratio(1.0), tracker(tracker)
{
    refresh_timer.setObjectName(QStringLiteral("refresh_timer"));
    // Creates the labels, boxes, graphs and buttons, so it has to come before the first use of any
    // of them.
    setupUi(this);
    // Closing the window deletes it, so it must be made with new, and a plain pointer to it does
    // not outlast the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(assertion->description());

    Theme const& theme = *Theme::instance();
    QPalette palette = theme.palette();
    set_colour(palette, QPalette::Window, theme.base_color());
    set_colour(palette, QPalette::Text, theme.primary_text_color());
    // The one palette is changed step by step, and setPalette takes it as it stands at the call.
    // The title and the group boxes get the prompt colour here; further down WindowText becomes
    // the primary text colour for the labels and then the error colour for the error label. Moving
    // a setPalette call across one of these changes its colour.
    set_colour(palette, QPalette::WindowText, theme.prompt_color());
    setFont(theme.fixed_width_font());
    setPalette(palette);
    // The window goes when the session is asked to shut down; through the attribute above it is
    // deleted as well.
    connect(&tracker, &SessionActionTracker::shutdown_requested, this, &QWidget::close);
    auto* const close_action = new QAction(QStringLiteral("Close"), this);
    close_action->setShortcut(QKeySequence::Close);
    connect(close_action, &QAction::triggered, this, &QWidget::close);
    // An action's shortcut works only once the action belongs to a widget; there is no menu here
    // to hold it.
    addAction(close_action);

    assertionTitle->setText(assertion->description());
    assertionTitle->setPalette(palette);
    assertionTitle->setFont(theme.fixed_width_font());
    assertionTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QWidget* widget : std::vector<QWidget*>{bfsPlysGroupBox, bfsPlyScrollArea, bfsPlyWidget,
                                                 statesPerSecondGroupBox, rateLineGraph, memoryGroupBox,
                                                 memoryLineGraph, storageStatsGroupBox})
        widget->setPalette(palette);
    for (QWidget* box : std::vector<QWidget*>{bfsPlysGroupBox, statesPerSecondGroupBox, memoryGroupBox,
                                              storageStatsGroupBox})
        box->setFont(theme.fixed_width_font());
    rateLineGraph->setShowMinMaxLines(false);
    memoryLineGraph->setShowMinMaxLines(false);

    set_colour(palette, QPalette::WindowText, theme.primary_text_color());
    for (QLabel* label : std::vector<QLabel*>{statusLabel, compilationTimeLabel, checkingTimeLabel, nodeStorageLabel,
                                              doneStorageStats, currentLevelStorageStats, nextLevelStorageStats,
                                              historyStorageStats, totalStorageStats, workerCountLabel,
                                              checkingRateLabel, divergenceCheckingRateLabel,
                                              transitionCheckingRateLabel})
        label->setPalette(palette);
    set_colour(palette, QPalette::WindowText, theme.error_color());
    compilationErrorLabel->setPalette(palette);
    // Script text as written: "<a>" in an error is no markup.
    compilationErrorLabel->setTextFormat(Qt::PlainText);

    connect(assertion.data(), &InteractiveAssertion::status_changed, this, &AssertionInfoWidget::update_display);
    connect(assertion.data(), &InteractiveAssertion::new_sample_taken, this, &AssertionInfoWidget::new_sample_taken);
    // The range of the scroll bar changes when the list of plies grows, and set_scroll_max then
    // decides whether the view follows.
    connect(bfsPlyScrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &AssertionInfoWidget::set_scroll_max);
    connect(viewMachineStructureButton, &QPushButton::clicked, this, &AssertionInfoWidget::show_machine_structure);
    connect(communicationGraphButton, &QPushButton::clicked, this, &AssertionInfoWidget::show_communication_graph);
    // The timer is only set up here; new_sample_taken starts and stops it by the status.
    refresh_timer.setInterval(1000);
    connect(&refresh_timer, &QTimer::timeout, this, &AssertionInfoWidget::update_display);

    // The graph takes ownership of the interpolating source, which in turn owns the one that reads
    // the samples.
    rateLineGraph->setDataSource(std::make_unique<SimpleLineGraphInterpolatingDataSource>(
        std::make_unique<AssertionRateDataSource>(*assertion)));
    memoryLineGraph->setDataSource(std::make_unique<SimpleLineGraphInterpolatingDataSource>(
        std::make_unique<MemoryUsageDataSource>(*assertion)));

    // The assertion may be well under way or finished when the window opens, so its present state
    // is shown without waiting for a signal. The size is fitted afterwards, when it is settled
    // which widgets are hidden.
    update_display();
    adjustSize();
}

AssertionInfoWidget::~AssertionInfoWidget() = default;

QString AssertionInfoWidget::store_string(QString const& name, Statistics const& statistics,
                                          bool with_compression) const
{
    double const ratio = statistics.compression_ratio();
    // Each arg() fills the lowest-numbered marker left, so the order of the calls matters. Without
    // compression, markers 3 and 5 become empty, as in "Done: ... cache, ... raw, 12 blocks"; with
    // it the line reads "Total: ... cache, ... compressed, ... raw (0.50), 12 blocks". A ratio
    // that is no finite number is printed as 0.00.
    return QStringLiteral("%1: %2 cache, %3%4 raw%5, %L6 blocks")
        .arg(name)
        .arg(format_bytes(statistics.cache_size()))
        .arg(with_compression ? QStringLiteral("%1 compressed, ")
                                    .arg(format_bytes(statistics.ultimate_store_statistics().stored_bytes()))
                              : QString())
        .arg(format_bytes(statistics.compressed_store_statistics().stored_bytes()))
        .arg(with_compression ? QStringLiteral(" (%1)").arg(std::isfinite(ratio) ? ratio : 0.0, 0, 'f', 2)
                              : QString())
        .arg(statistics.allocated_blocks());
}

// Brings the whole window up to date. It serves the assertion's signal and update_display alike,
// so the sample may be one already shown, or hold a null progress when there is none. The
// visibility of the widgets is noted first and compared at the end, to resize the window only when
// the set of shown widgets calls for it.
void AssertionInfoWidget::new_sample_taken(std::pair<QTime, const Progress*> sample)
{
    std::vector<QWidget*> const checking_widgets{checkingTimeLabel,        nodeStorageLabel,
                                                 bfsPlysGroupBox,          statesPerSecondGroupBox,
                                                 memoryGroupBox,           storageStatsGroupBox,
                                                 workerCountLabel,         checkingRateLabel,
                                                 divergenceCheckingRateLabel, transitionCheckingRateLabel};
    std::vector<QWidget*> const shown_on_demand{viewMachineStructureButton, communicationGraphButton,
                                                compilationErrorLabel};
    // The order counts: the ten widgets of a check come first, then the three shown on demand,
    // then the compilation time. The comparison at the end tells the groups apart by index, 0 to
    // 9, 10 to 12 and 13.
    std::vector<QWidget*> watched = checking_widgets;
    watched.insert(watched.end(), shown_on_demand.begin(), shown_on_demand.end());
    watched.push_back(compilationTimeLabel);
    std::vector<bool> visible_before;
    // isVisibleTo leaves out whether the window itself is on screen. isVisible would be false for
    // every widget before the window is first shown.
    for (QWidget* widget : watched)
        visible_before.push_back(widget->isVisibleTo(this));

    InteractiveAssertion::Status const status = assertion->status();
    switch (status) {
    case InteractiveAssertion::NotStarted:
        statusLabel->setText(QStringLiteral("Not started"));
        refresh_timer.stop();
        break;
    case InteractiveAssertion::Queued:
        statusLabel->setText(QStringLiteral("Queued..."));
        refresh_timer.stop();
        break;
    case InteractiveAssertion::Compiling:
        statusLabel->setText(QStringLiteral("Compiling..."));
        // Starting an active timer begins its interval again, so calls that come more often than
        // once a second would keep it from ever firing.
        if (!refresh_timer.isActive())
            refresh_timer.start();
        break;
    case InteractiveAssertion::Compiled:
        statusLabel->setText(QStringLiteral("Compiled"));
        refresh_timer.stop();
        break;
    // The window reads the status when a signal arrives, so it may miss the
    // compiled status between compilation and check: the two final statuses
    // stop the timer too, as nothing changes after them.
    case InteractiveAssertion::CompilationFailed:
        statusLabel->setText(QStringLiteral("Compilation failed"));
        refresh_timer.stop();
        break;
    // The timer is left as it is: one started during compilation goes on through the check and
    // keeps the elapsed time moving between samples.
    case InteractiveAssertion::Checking: statusLabel->setText(QStringLiteral("Checking...")); break;
    case InteractiveAssertion::Finished:
        statusLabel->setText(assertion->refinement_assertion()->passed() ? QStringLiteral("Finished: Passed")
                                                                         : QStringLiteral("Finished: Failed"));
        refresh_timer.stop();
        break;
    }

    bool const searching = status == InteractiveAssertion::Checking || status == InteractiveAssertion::Finished;
    if (!searching) {
        for (QWidget* widget : checking_widgets)
            widget->hide();
    } else {
        // Null when a check has no sample yet. The labels then keep what they had, and of the
        // widgets of a check just the storage line is shown below.
        if (sample.second)
            sample.second->accept(*this);
        // Stands after the visit, which has just set compression_ratio from this sample; before
        // it, the line would be scaled by the ratio of the sample before.
        nodeStorageLabel->setText(
            bytes_per_state_line(assertion->refinement_assertion()->per_node_storage(), compression_ratio));
        nodeStorageLabel->show();
    }

    if (status == InteractiveAssertion::NotStarted) {
        compilationTimeLabel->hide();
        compilationErrorLabel->hide();
        viewMachineStructureButton->hide();
        communicationGraphButton->hide();
    } else {
        bool const compiling = status == InteractiveAssertion::Compiling;
        // During compilation the end is not known, so the time runs up to now. Where a needed time
        // was never recorded, the figure is 0.00.
        compilationTimeLabel->setText(
            QStringLiteral("%1 %2s")
                .arg(compiling ? QStringLiteral("Compiling for") : QStringLiteral("Compiled in"))
                .arg(seconds_between(assertion->compilation_start_time(),
                                     compiling ? QDateTime::currentDateTime() : assertion->compilation_end_time()),
                     0, 'f', 2));
        compilationTimeLabel->show();
        if (status == InteractiveAssertion::CompilationFailed) {
            compilationErrorLabel->setText(assertion->compilation_error());
            compilationErrorLabel->show();
            viewMachineStructureButton->hide();
            communicationGraphButton->hide();
        } else if (status == InteractiveAssertion::Queued || compiling) {
            compilationErrorLabel->hide();
            viewMachineStructureButton->hide();
            communicationGraphButton->hide();
        } else {
            compilationErrorLabel->hide();
            // Reached when compiled, checking or finished. The structure button needs a machine,
            // and the graph button one that can also be viewed as a high-level machine.
            boost::intrusive_ptr<Machine> const machine = extract_machine(assertion->refinement_assertion());
            viewMachineStructureButton->setVisible(machine != nullptr);
            communicationGraphButton->setVisible(machine != nullptr && machine->view_as_high_level_machine());
        }
    }

    bool adjust = false;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        bool const visible = watched[i]->isVisibleTo(this);
        // Index 11, for example, is an on-demand widget, as 10 <= 11 < 13.
        bool const on_demand = i >= checking_widgets.size() && i < checking_widgets.size() + shown_on_demand.size();
        // A widget that went leaves a gap, and an on-demand one that came needs room. In other
        // cases the window keeps its size, so one the user has chosen lasts while the same widgets
        // stay shown.
        if ((visible_before[i] && !visible) || (on_demand && !visible_before[i] && visible))
            adjust = true;
    }
    // A search whose widgets are not all shown yet; the divergence rate shows only once counted.
    if (searching)
        for (QWidget* widget : checking_widgets)
            if (widget != divergenceCheckingRateLabel && !widget->isVisibleTo(this))
                adjust = true;
    if (adjust)
        adjustSize();
}

// Keeps the list of plies at its end if it was there. With a recorded maximum of 200 and a new one
// of 260, a bar at 200 moves to 260, while one the user has put at 120 stays. Before any maximum
// is recorded it goes to the end.
void AssertionInfoWidget::set_scroll_max()
{
    QScrollBar* const bar = bfsPlyScrollArea->verticalScrollBar();
    if (previous_scroll_maximum == -1 || previous_scroll_maximum == bar->value())
        bar->setValue(bar->maximum());
}

// Shows the latest sample again, for the timer and for changes of status. The counts are then the
// same as before, but the times that run up to now move on. Without samples a null progress is
// passed, which still updates the status.
void AssertionInfoWidget::update_display()
{
    if (unsigned const count = assertion->progress_sample_count())
        new_sample_taken(assertion->progress_sample(count - 1));
    else
        new_sample_taken({QTime::currentTime(), nullptr});
}

void AssertionInfoWidget::show_machine_structure()
{
    // The opener is a replaceable callable and may be empty, and calling an empty one would fail;
    // the button then does nothing.
    if (ViewerOpeners::machine_structure())
        ViewerOpeners::machine_structure()(assertion->session(), tracker,
                                           extract_machine(assertion->refinement_assertion()));
}

void AssertionInfoWidget::show_communication_graph()
{
    boost::intrusive_ptr<Machine> const machine = extract_machine(assertion->refinement_assertion());
    // A plain pointer into the machine, held by the local reference above until the opener's
    // argument has taken its own.
    HighLevelMachine* const high_level = machine ? machine->view_as_high_level_machine() : nullptr;
    if (high_level && ViewerOpeners::communication_graph())
        ViewerOpeners::communication_graph()(assertion->session(), tracker,
                                             boost::intrusive_ptr<HighLevelMachine>(high_level));
}

// Fills in the figures of a breadth-first check, running or finished, and shows their widgets. It
// leaves two things behind for other methods: compression_ratio for the bytes-per-state line, and
// previous_scroll_maximum for set_scroll_max.
void AssertionInfoWidget::visit_progress(BFSProgress const& progress)
{
    InteractiveAssertion::Status const status = assertion->status();
    bool const finished = status == InteractiveAssertion::Finished;
    workerCountLabel->setText(QStringLiteral("BFS using %1 workers").arg(progress.worker_count()));
    // During a check the rates come from the assertion's last two samples and not from this record
    // alone, so they show the present speed and not the average since the start.
    CheckRates const rates = check_rates(*assertion, progress);
    // A finished check has a fixed end; a running one is measured up to now.
    double const elapsed = seconds_between(assertion->checking_start_time(),
                                           finished ? assertion->checking_end_time() : QDateTime::currentDateTime());
    checkingTimeLabel->setText(QStringLiteral("Visited %L1 states and %L2 transitions in %3 seconds (on ply %4)")
                                   .arg(static_cast<qulonglong>(progress.visited_states()))
                                   .arg(static_cast<qulonglong>(progress.visited_transitions()))
                                   .arg(elapsed, 0, 'f', 2)
                                   .arg(progress.current_ply()));
    QString const visit = finished ? QStringLiteral("Visited") : QStringLiteral("Visiting");
    QString const check = finished ? QStringLiteral("Checked") : QStringLiteral("Checking");
    // The markers are numbered 1, 4 and 5, but arg() goes by the lowest one left, so the three
    // values fill them in turn. The L puts in the locale's digit grouping.
    checkingRateLabel->setText(QStringLiteral("%1 at %L4 states/second (%L5 minutes/gigastate)")
                                   .arg(visit)
                                   .arg(rates.states, 0, 'f', 0)
                                   .arg(rates.minutes_per_gigastate, 0, 'f', 0));
    divergenceCheckingRateLabel->setText(QStringLiteral("%1 %L2 states for divergence at %L3 states/second")
                                             .arg(check)
                                             .arg(static_cast<qulonglong>(progress.divergence_visited_states()))
                                             .arg(rates.divergence_states, 0, 'f', 0));
    transitionCheckingRateLabel->setText(
        QStringLiteral("%1 at %L4 transitions/second").arg(visit).arg(rates.transitions, 0, 'f', 0));

    doneStorageStats->setText(store_string(QStringLiteral("Done"), progress.done_storage_statistics(), false));
    nextLevelStorageStats->setText(
        store_string(QStringLiteral("Next Ply"), progress.next_level_storage_statistics(), false));
    historyStorageStats->setText(
        store_string(QStringLiteral("History"), progress.history_storage_statistics(), true));
    currentLevelStorageStats->setText(
        store_string(QStringLiteral("Current Ply"), progress.current_level_storage_statistics(), false));
    // Summed over the four stores, so the ratio taken from it is that of the whole search and not
    // of one store.
    Statistics const total = total_storage(progress);
    totalStorageStats->setText(store_string(QStringLiteral("Total"), total, true));
    compression_ratio = scaling_ratio(total.compression_ratio());

    // Has to be read before the new plies are set: they can change the bar's range, and
    // set_scroll_max compares the bar's position with the maximum from before.
    previous_scroll_maximum = bfsPlyScrollArea->verticalScrollBar()->maximum();
    std::vector<std::uint64_t> const plies(progress.visited_plys().begin(), progress.visited_plys().end());
    bfsPlyWidget->setPlySizes(plies, progress.current_ply_size());

    // The storage line is not among these, as new_sample_taken shows it once the ratio is known.
    for (QWidget* widget : std::vector<QWidget*>{workerCountLabel, checkingRateLabel, transitionCheckingRateLabel,
                                                 checkingTimeLabel, bfsPlysGroupBox, storageStatsGroupBox,
                                                 statesPerSecondGroupBox, memoryGroupBox})
        widget->show();
    // Hidden again if the count is 0, so a check that visits no states for divergence has no such
    // line.
    divergenceCheckingRateLabel->setVisible(progress.divergence_visited_states() != 0);
}

// Other records have no figures to show here, so the labels and their visibility stay as they are.
void AssertionInfoWidget::visit_progress(Progress const&)
{}

} // namespace Corvane::GUI
