// The probe window over the fixture's processes and over hand-drawn state spaces: its title, automatic
// expansion, highlighting and trace, inspection, cancelling, deferred closing, old sessions and geometry.
#include <algorithm>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QSettings>

#include <gtest/gtest.h>

#include "core/session_action_tracker.h"
#include "core/solarized_light_theme.h"
#include "core/theme.h"
#include "core/viewer_openers.h"
#include "event_loop.h"
#include "gui/node_inspector_window.h"
#include "gui/probe/probe_window.h"
#include "gui/probe/probeable_model.h"
#include "gui/probe/process_prober.h"
#include "gui/viewer_windows.h"
#include "gui/widgets/eliding_label.h"
#include "gui/widgets/html_rendering_delegate.h"
#include "pictures.h"
#include "probe_fixture.h"
#include "runtime/options.h"

namespace Corvane::GUI::Testing {
namespace {

// Handed to save_picture together with a name for each picture taken in these tests.
constexpr int issue = 78;

// Filters Qt's list of top-level widgets by dynamic type. Hidden windows count too, and so does a
// closed one until it is deleted, so tests that count windows rely on earlier tests having left
// none. The result is a snapshot, which lets the fixture's destructor close and delete windows
// while it loops.
template <class Window>
std::vector<Window*> open_windows()
{
    std::vector<Window*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* const window = dynamic_cast<Window*>(widget))
            windows.push_back(window);
    return windows;
}

// Handles events, deferred deletions included, until the window is gone.
bool gone(QPointer<QWidget> const& window)
{
    // The QPointer turns null only when the widget is destroyed, so this proves deletion and not
    // mere hiding. Deferred deletions are sent by name because plain event processing may leave
    // them queued until control returns to an outer event loop.
    return handle_events_until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    });
}

// The action of the window with that text.
QAction* action(QWidget& window, QString const& text)
{
    // Looks only at actions added to the window itself. The result is null when no text matches,
    // so the first test asserts on it before using it.
    for (QAction* const candidate : window.actions())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// Whether some pixel of the rectangle is close to the colour.
bool shows_colour(QImage const& image, QRect const& rect, QColor const& colour)
{
    // QRect's bottom and right are inclusive, hence <= in both loops. The rectangle has to be in
    // the image's own coordinates.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            QColor const pixel = image.pixelColor(x, y);
            // The three channel differences are added up, which lets smoothed text edges count as
            // a match. For example, (220, 50, 47) against (210, 60, 50) gives 10 + 10 + 3 = 23,
            // which is below 40 and close enough.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                40)
                return true;
        }
    return false;
}

class ProbeWindowTest : public ::testing::Test {
protected:
    ProbeWindowTest()
    {
        // A static initialiser runs once per process, so the theme is activated for the first test
        // only and the later ones share it.
        static bool const themed = [] {
            SolarizedLightTheme::activate();
            return true;
        }();
        static_cast<void>(themed);
        // Settings outlive a window, so one test's saved geometry would otherwise decide where the
        // next test's windows open.
        QSettings().remove(QStringLiteral("ProbeWindow"));
        // Makes the fixture's session the tracker's current one. Each session a test registers
        // after this ages the windows opened on it by one.
        tracker_.new_session_created(*probe_session());
    }

    // Leaves no window behind for the next test, even when an assertion ended this one early with
    // an evaluation still held.
    ~ProbeWindowTest() override
    {
        // Must come before the cancelling below: a strict graph's states throw once cancelled, and
        // closing the window may still touch them.
        graph_->strict = false;
        for (ProbeWindow* const window : open_windows<ProbeWindow>()) {
            QPointer<QWidget> const guard(window);
            // Cancel first, then wake: work held in the graph has to find the cancellation when it
            // resumes, or the window would go on waiting for it to stop.
            window->model()->canceller().cancel();
            graph_->wake();
            window->close();
            EXPECT_TRUE(gone(guard));
        }
        for (NodeInspectorWindow* const window : open_windows<NodeInspectorWindow>()) {
            QPointer<QWidget> const guard(window);
            window->close();
            EXPECT_TRUE(gone(guard));
        }
        // Options are global to the process, so a value left at "on" would make windows of later
        // tests close when a session is registered.
        Options::reset_value("gui.close_windows_on_load");
    }

    // Opens and shows a window, which takes the probeable and leaves the caller's pointer null.
    // The returned pointer owns nothing: the window deletes itself after closing, and the
    // destructor closes those still open.
    ProbeWindow* open(std::unique_ptr<Probeable> probeable)
    {
        auto* const window = new ProbeWindow(probeable, tracker_, nullptr);
        EXPECT_EQ(probeable, nullptr);
        window->show();
        return window;
    }

    // Handles events until the window's first evaluation and the expansions it started have ended.
    static bool idle(ProbeWindow& window)
    {
        // Both conditions must hold in the same check. An idle window may still have the automatic
        // expansion of its top row ahead, so tests that need the top's children also wait for
        // rowCount.
        return handle_events_until(
            [&] { return window.windowTitle() != QLatin1String("Evaluating") && !window.model()->during_operation(); });
    }

    // Expands the row in the tree and waits for its children.
    static bool expand(ProbeWindow& window, QModelIndex const& index)
    {
        // Only for rows that get children: a row whose expansion fails or finds nothing keeps a
        // rowCount of 0 and never meets the condition. Such rows are awaited through canFetchMore
        // or their text instead.
        window.treeView->expand(index);
        return handle_events_until(
            [&] { return window.model()->rowCount(index) > 0 && !window.model()->during_operation(); });
    }

    // Reads the display role, which holds HTML, so expected values contain tags and escaped
    // characters.
    static QString text(ProbeWindow& window, QModelIndex const& index)
    {
        return window.model()->data(index).toString();
    }

    // The cast is unchecked and relies on the tree view's delegate being an HTMLRenderingDelegate.
    static HTMLRenderingDelegate& delegate(ProbeWindow& window)
    {
        return *static_cast<HTMLRenderingDelegate*>(window.treeView->itemDelegate());
    }

    // Members are destroyed after the destructor's body, so the tracker and the graph are still
    // there while the windows using them are closed.
    SessionActionTracker tracker_;
    // Shared with each GraphProber, so a test can change, hold or release states while a window is
    // exploring them.
    std::shared_ptr<ProbeGraph> graph_ = std::make_shared<ProbeGraph>();
};

TEST_F(ProbeWindowTest, TheTitleIsEvaluatingUntilTheTopStateIsKnownAndTheTopRowExpandsByItself)
{
    // Opened as the console opens it.
    install_viewer_openers();
    std::unique_ptr<Probeable> probeable = process_prober("R");
    ViewerOpeners::probe()(probeable, tracker_);
    EXPECT_EQ(probeable, nullptr);
    ASSERT_EQ(open_windows<ProbeWindow>().size(), 1u);
    ProbeWindow& window = *open_windows<ProbeWindow>()[0];
    EXPECT_TRUE(window.isVisible());
    // The test has not handled events since the window opened, so the result of the evaluation
    // cannot have reached the title yet.
    EXPECT_EQ(window.windowTitle(), "Evaluating");
    EXPECT_EQ(window.objectName(), "ProbeWindow");
    EXPECT_EQ(window.traceLabel->text(), "Current Trace:");
    EXPECT_EQ(window.actionInspectNode->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_EQ(window.actionInspectNode->toolTip(),
              "Brings up the node inspector to inspect the structure of this state.");
    ASSERT_NE(action(window, "Cancel"), nullptr);
    EXPECT_EQ(action(window, "Cancel")->shortcut(), QKeySequence("Ctrl+C"));

    ASSERT_TRUE(idle(window));
    EXPECT_EQ(window.windowTitle(), "R");
    QModelIndex const top = window.model()->rootIndex();
    // Expansion is awaited separately, then idle is asked again, because the expansion starts an
    // operation of its own.
    ASSERT_TRUE(handle_events_until([&] { return window.treeView->isExpanded(top); }));
    ASSERT_TRUE(idle(window));
    // The parallel composition offers a and b.
    EXPECT_EQ(window.model()->rowCount(top), 2);
    // The result is ignored on purpose: the loop only fills the tree for the picture.
    for (int row = 0; row < window.model()->rowCount(top); ++row)
        expand(window, window.model()->index(row, 0, top));
    save_picture(window, issue, QStringLiteral("probe_window_parallel_composition"));
}

TEST_F(ProbeWindowTest, SelectingARowHighlightsEveryRowOfItsStateAndShowsTheTrace)
{
    // P loops back to its start: a, b, a leads to the state that a leads to.
    ProbeWindow& window = *open(process_prober("P"));
    ASSERT_TRUE(idle(window));
    QModelIndex const top = window.model()->rootIndex();
    ASSERT_TRUE(
        handle_events_until([&] { return window.model()->rowCount(top) == 1 && !window.model()->during_operation(); }));
    QModelIndex const a = window.model()->index(0, 0, top);
    ASSERT_TRUE(expand(window, a));
    QModelIndex const ab = window.model()->index(0, 0, a);
    ASSERT_TRUE(expand(window, ab));
    QModelIndex const aba = window.model()->index(0, 0, ab);
    ASSERT_TRUE(expand(window, aba));
    // Both rows are reached by an a into the same state, so event and state text agree. This
    // confirms that the loop closed before the highlighting is tested.
    EXPECT_EQ(text(window, aba), text(window, a));

    window.treeView->setCurrentIndex(aba);
    // Read straight after the selection, without handling events: the highlight is expected to be
    // updated synchronously.
    QSet<QModelIndex> const highlighted = delegate(window).stylesheet_indicies();
    EXPECT_TRUE(highlighted.contains(a));
    EXPECT_TRUE(highlighted.contains(aba));
    EXPECT_FALSE(highlighted.contains(ab));
    EXPECT_EQ(window.traceLabel->text(), "Trace to selected node: a, b, a");
    // The highlighted rows show the state's text in the error colour, the others do not.
    window.treeView->viewport()->repaint();
    // Grabbing the viewport, not the window, gives the image the same origin as the rectangles
    // from visualRect.
    QImage const image = window.treeView->viewport()->grab().toImage();
    QColor const error = Theme::instance()->error_color();
    EXPECT_TRUE(shows_colour(image, window.treeView->visualRect(a), error));
    EXPECT_FALSE(shows_colour(image, window.treeView->visualRect(ab), error));
    save_picture(window, issue, QStringLiteral("probe_window_highlighted_state"));

    // A new selection repaints the rows highlighted before and after, each once, and relays nothing out.
    QList<QModelIndex> repainted;
    int layouts = 0;
    QObject::connect(window.model(), &QAbstractItemModel::dataChanged,
                     [&](QModelIndex const& from, QModelIndex const& to) {
                         // Each signal has to cover exactly one row, so a range that also repaints
                         // rows in between fails here.
                         EXPECT_EQ(from, to);
                         repainted.append(from);
                     });
    QObject::connect(window.model(), &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    // Copied before the selection changes, since the delegate then holds the new set. At this
    // point it contains at least a and aba.
    QSet<QModelIndex> const highlighted_before = delegate(window).stylesheet_indicies();
    window.treeView->setCurrentIndex(top);
    EXPECT_EQ(window.traceLabel->text(), "Trace to selected node: ");
    EXPECT_TRUE(delegate(window).stylesheet_indicies().contains(top));
    EXPECT_EQ(layouts, 0);
    QList<QModelIndex> expected = (highlighted_before | delegate(window).stylesheet_indicies()).values();
    // The invisible root has no row to repaint.
    expected.removeAll(QModelIndex());
    // Sets have no fixed order, so both lists are sorted before comparing. The expected list comes
    // from a set and has no duplicates, so a row repainted twice makes the lists differ.
    std::sort(repainted.begin(), repainted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(repainted, expected);

    // Selecting nothing removes the highlight; the trace stays.
    window.treeView->setCurrentIndex(QModelIndex());
    EXPECT_TRUE(delegate(window).stylesheet_indicies().isEmpty());
    EXPECT_EQ(window.traceLabel->text(), "Trace to selected node: ");
}

TEST_F(ProbeWindowTest, InspectNodeWithoutASelectedRowInspectsTheTopState)
{
    ProbeWindow& window = *open(process_prober("R"));
    ASSERT_TRUE(idle(window));
    // Clears any current row, so the action has to fall back to the top state.
    window.treeView->setCurrentIndex(QModelIndex());
    window.actionInspectNode->trigger();
    ASSERT_EQ(open_windows<NodeInspectorWindow>().size(), 1u);
    EXPECT_NE(open_windows<NodeInspectorWindow>()[0]->root_item(), nullptr);

    // A state without a divisible node opens nothing.
    ProbeWindow& failed =
        *open(std::make_unique<ProcessProber>(probe_session(), FailingExpression("no process"), nullptr));
    ASSERT_TRUE(idle(failed));
    failed.actionInspectNode->trigger();
    // Still 1: the inspector counted here is the one opened from the first window.
    EXPECT_EQ(open_windows<NodeInspectorWindow>().size(), 1u);
}

TEST_F(ProbeWindowTest, CancellingARunningExpansionCollapsesItsRow)
{
    // A chain: state 0 goes by a to state 1, which goes by b to state 2.
    graph_->edges[0] = {{"a", 1}};
    graph_->edges[1] = {{"b", 2}};
    ProbeWindow& window = *open(std::make_unique<GraphProber>(graph_, 0));
    ASSERT_TRUE(idle(window));
    QModelIndex const top = window.model()->rootIndex();
    ASSERT_TRUE(
        handle_events_until([&] { return window.model()->rowCount(top) == 1 && !window.model()->during_operation(); }));
    QModelIndex const one = window.model()->index(0, 0, top);

    // Set only after the top row has loaded, so just the expansion of state 1 is held.
    graph_->hold(1);
    window.treeView->expand(one);
    // Waits until the work is really blocked, so the cancellation hits a running expansion and not
    // one that has yet to start.
    graph_->wait_for_waiting(1);
    EXPECT_TRUE(window.treeView->isExpanded(one));
    // Cancelled before the wake, so the held expansion resumes into a cancellation and cannot
    // complete.
    action(window, "Cancel")->trigger();
    graph_->wake();
    ASSERT_TRUE(idle(window));
    EXPECT_FALSE(window.treeView->isExpanded(one));
    // The cancelled row must not count as loaded, or expanding it again would show nothing.
    EXPECT_TRUE(window.model()->canFetchMore(one));

    // Expanded again, the row loads.
    graph_->release(1);
    ASSERT_TRUE(expand(window, one));
    EXPECT_TRUE(window.treeView->isExpanded(one));
}

TEST_F(ProbeWindowTest, ClosingDuringTheFirstEvaluationCancelsItAndClosesWhenEverythingHasStopped)
{
    // The first evaluation indexes the top state, whose hash code waits.
    graph_->hold(0, true);
    QPointer<QWidget> const window = open(std::make_unique<GraphProber>(graph_, 0));
    graph_->wait_for_waiting(1);
    // QWidget::close returns false when the close event is refused. The window stays visible but
    // has already requested the cancellation, and it goes by itself later.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(static_cast<ProbeWindow*>(window.data())->model()->canceller().cancelled());
    // The view may fetch the top state again before the window goes: that fetch is not held.
    graph_->release(0);
    EXPECT_TRUE(gone(window));
}

TEST_F(ProbeWindowTest, AReloadShowsTheSessionsAgeOrClosesTheWindow)
{
    ProbeWindow& window = *open(process_prober("P"));
    ASSERT_TRUE(idle(window));
    // Only registering it with the tracker matters; nothing is loaded into it.
    ProcessCompiler::CSP::CSPSession newer;
    tracker_.new_session_created(newer);
    EXPECT_EQ(window.sessionAgeLabel->text(), "WARNING: From an old session (age is 1)");
    EXPECT_EQ(window.sessionAgeLabel->toolTip(),
              "That is, 1 sessions have been created since the session this assertion was run in was created.");
    EXPECT_EQ(window.sessionAgeLabel->palette().color(QPalette::WindowText), Theme::instance()->error_color());
    // Equal minimum and maximum widths fix the label's size, so the layout cannot squeeze the
    // warning until it is elided.
    EXPECT_GT(window.sessionAgeLabel->minimumWidth(), 0);
    EXPECT_EQ(window.sessionAgeLabel->maximumWidth(), window.sessionAgeLabel->minimumWidth());
    // Applies the pending layout now, so the width can be checked without waiting for events.
    window.layout()->activate();
    EXPECT_EQ(window.sessionAgeLabel->width(), window.sessionAgeLabel->minimumWidth());
    save_picture(window, issue, QStringLiteral("probe_window_old_session"));

    // From here on a new session closes the window, where the one above only changed its label.
    Options::set_value("gui.close_windows_on_load", "on");
    QPointer<QWidget> const guard(&window);
    ProcessCompiler::CSP::CSPSession newest;
    tracker_.new_session_created(newest);
    EXPECT_TRUE(gone(guard));
}

TEST_F(ProbeWindowTest, ANewWindowOpensAtTheLastOnesGeometry)
{
    ProbeWindow* const first = open(process_prober("P"));
    ASSERT_TRUE(idle(*first));
    QRect const geometry(60, 70, 420, 330);
    first->setGeometry(geometry);
    QPointer<QWidget> const guard(first);
    first->close();
    // The first window is gone before the second opens, so the geometry can only come from what
    // was stored.
    ASSERT_TRUE(gone(guard));

    ProbeWindow* const second = open(process_prober("Two"));
    // Checked without waiting for idle: the geometry must be in place as soon as the window is
    // shown.
    EXPECT_EQ(second->geometry(), geometry);
}

TEST_F(ProbeWindowTest, AStateWithAnErrorShowsItInItsRowAndIsNotExpanded)
{
    // The evaluation fails at once: no process, so no description and no expansion.
    ProbeWindow& failed =
        *open(std::make_unique<ProcessProber>(probe_session(), FailingExpression("no <process>"), nullptr));
    ASSERT_TRUE(idle(failed));
    QModelIndex const top = failed.model()->rootIndex();
    EXPECT_EQ(failed.windowTitle(), QString());
    EXPECT_EQ(text(failed, top), "<span class='machine'></span>\n<div class='error'>no &lt;process&gt;</div>");
    EXPECT_FALSE(failed.treeView->isExpanded(top));
    failed.treeView->setCurrentIndex(top);
    save_picture(failed, issue, QStringLiteral("probe_window_failed_evaluation"));

    // The script's process fails once expanded: the top row expands, finds the error and shows it.
    ProbeWindow& lazy = *open(process_prober("Fails"));
    ASSERT_TRUE(idle(lazy));
    QModelIndex const lazy_top = lazy.model()->rootIndex();
    // Idle alone is not enough, because the error only appears once the automatic expansion has
    // run.
    ASSERT_TRUE(handle_events_until([&] { return text(lazy, lazy_top).contains("<div class='error'>"); }));
    EXPECT_TRUE(text(lazy, lazy_top).startsWith("<span class='machine'>Fails</span>\n<div class='error'>"));
    EXPECT_EQ(lazy.model()->rowCount(lazy_top), 0);
}

// Rows whose states cannot be printed or expanded say so and stay readable; the window asks no state for
// its text on its own thread.
TEST_F(ProbeWindowTest, AFailedExpansionShowsItsErrorInItsRow)
{
    graph_->edges[0] = {{"a", 1}, {"b", 2}};
    graph_->edges[1] = {{"c", 3}};
    // State 2 fails the first time it is described, while state 1 can be printed but fails when
    // expanded. The two rows thus show an error with and without a state text.
    graph_->descriptions_until_failure[2] = 0;
    graph_->failing_transitions.insert(1);
    ProbeWindow& window = *open(std::make_unique<GraphProber>(graph_, 0));
    ASSERT_TRUE(idle(window));
    EXPECT_EQ(window.windowTitle(), "S0");
    QModelIndex const top = window.model()->rootIndex();
    ASSERT_TRUE(
        handle_events_until([&] { return window.model()->rowCount(top) == 2 && !window.model()->during_operation(); }));
    QModelIndex const one = window.model()->index(0, 0, top);
    window.treeView->expand(one);
    ASSERT_TRUE(
        handle_events_until([&] { return !window.model()->canFetchMore(one) && !window.model()->during_operation(); }));
    EXPECT_EQ(text(window, one),
              "<span class='event'>a</span>: <span class='machine'>S1</span>\n<div class='error'>S1 has no "
              "successors</div>");
    EXPECT_EQ(text(window, window.model()->index(1, 0, top)),
              "<span class='event'>b</span>: <span class='machine'></span>\n<div class='error'>S2 cannot be "
              "printed</div>");
    // Selecting and repainting exercise highlighting and drawing, the places where a state's text
    // could be asked for on the GUI thread.
    window.treeView->setCurrentIndex(one);
    window.treeView->viewport()->repaint();
    EXPECT_EQ(graph_->descriptions_on_gui_thread(), 0);
    save_picture(window, issue, QStringLiteral("probe_window_failed_expansion"));
}

TEST_F(ProbeWindowTest, ALongPrintedFormIsTheTitleAndLosesItsSpacesInItsRow)
{
    std::string const process = process_of_length(160);
    ProbeWindow& window = *open(process_prober(process));
    ASSERT_TRUE(idle(window));
    QString const full = QString::fromStdString(process);
    EXPECT_EQ(window.windowTitle(), full);
    // Only the row drops the spaces; the title above keeps the full form. The newline at the end
    // stays even when no error follows it.
    EXPECT_EQ(text(window, window.model()->rootIndex()),
              QStringLiteral("<span class='machine'>%1</span>\n").arg(QString(full).remove(' ').toHtmlEscaped()));
}

TEST_F(ProbeWindowTest, LookupsAndInspectionsAfterACancellationLeaveTheProgramRunning)
{
    // Once cancelled, every state of this space throws when hashed, compared or inspected.
    graph_->edges[0] = {{"a", 1}, {"b", 1}};
    graph_->edges[1] = {{"c", 0}};
    graph_->strict = true;
    ProbeWindow& window = *open(std::make_unique<GraphProber>(graph_, 0));
    ASSERT_TRUE(idle(window));
    QModelIndex const top = window.model()->rootIndex();
    ASSERT_TRUE(
        handle_events_until([&] { return window.model()->rowCount(top) == 2 && !window.model()->during_operation(); }));
    action(window, "Cancel")->trigger();
    // Selecting looks up the rows of the same state and triggering inspects it. Both touch states
    // that now throw, and an exception escaping into Qt's event handling would end the program.
    for (QModelIndex const& index : {top, window.model()->index(0, 0, top), window.model()->index(1, 0, top)}) {
        window.treeView->setCurrentIndex(index);
        window.actionInspectNode->trigger();
    }
    EXPECT_TRUE(open_windows<NodeInspectorWindow>().empty());
    EXPECT_TRUE(window.isVisible());
}

// A window closed as soon as an operation ends goes only once the operation's index task has ended too.
TEST_F(ProbeWindowTest, AWindowClosedWhenAnOperationEndsOutlivesTheOperationsTasks)
{
    // The outcome depends on how threads interleave, so one round could pass by luck; many rounds
    // make a bad order likely to show up.
    for (int round = 0; round < 200; ++round) {
        ProbeWindow* const window = open(process_prober("P"));
        // The string form is matched at run time, so a changed signature would still compile but
        // never connect, and the window would stay open. The signal's index is dropped because
        // close takes no argument.
        QObject::connect(window->model(), SIGNAL(operation_finished(QModelIndex)), window, SLOT(close()));
        QPointer<QWidget> const guard(window);
        ASSERT_TRUE(gone(guard)) << "round " << round;
    }
}

} // namespace
} // namespace Corvane::GUI::Testing
