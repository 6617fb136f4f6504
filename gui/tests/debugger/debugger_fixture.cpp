/*
 * Drives debug windows as a user would and waits for their background work, so that tests can
 * check settled results. The usual path is checked(), which loads a script and runs its first
 * assertion to the end, then open(), which shows a window on it and by default waits for the
 * divisions. Windows opened this way are recorded in windows_, from which the destructor closes
 * what is left. Waiting means handling events until a condition holds, since divisions, relayouts
 * and deletions make themselves known through the event loop.
 */
#include "debugger_fixture.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QTest>

#include "core/solarized_light_theme.h"
#include "gui/debug_viewer/behaviour_item.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/graph_edge_item.h"
#include "gui/debug_viewer/graph_node_item.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/progress_spinner.h"
#include "refinement/assertion.h"

namespace Corvane::GUI::Testing {

namespace {

// Reaches the engine assertion's list of counterexamples, which only the assertion's own classes change.
struct CounterexampleListAccess : Assertion {
    // The member must be named through a derived class to be accessible; the resulting pointer
    // belongs to Assertion itself and so works on any assertion. No object of this struct is made.
    static Counterexamples& of(Assertion& assertion)
    {
        return (assertion.*(&CounterexampleListAccess::mutable_counterexamples))();
    }
};

} // namespace

DebuggerTest::DebuggerTest()
{
    SolarizedLightTheme::activate();
}

DebuggerTest::~DebuggerTest()
{
    // Windows already deleted are null and skipped. A close may have to wait for a running
    // division, and this must happen here, while the base class still keeps the session alive.
    for (QPointer<AssertionDebugWindow> const& window : windows_) {
        if (window) {
            window->close();
            EXPECT_TRUE(handle_events_until([&] { return deleted(window); }, 60000));
        }
    }
}

QSharedPointer<InteractiveAssertion> DebuggerTest::checked(QString const& script_name)
{
    load(script_name);
    if (session().assertions().isEmpty()) {
        ADD_FAILURE() << "no assertion in " << script_name.toStdString();
        return {};
    }
    QSharedPointer<InteractiveAssertion> assertion = session().assertions().first();
    assertion->start(console());
    EXPECT_TRUE(handle_events_until([&] { return assertion->status() == InteractiveAssertion::Finished; }, 60000));
    return assertion;
}

AssertionDebugWindow& DebuggerTest::open(QSharedPointer<InteractiveAssertion> const& assertion, bool wait)
{
    auto* window = new AssertionDebugWindow(assertion, session().action_tracker());
    windows_.emplace_back(window);
    window->show();
    if (wait) {
        EXPECT_TRUE(divided(*window));
    }
    return *window;
}

bool DebuggerTest::divided(AssertionDebugWindow& window)
{
    // A failed division closes the window, so it can be deleted while events are handled here. The
    // guard is tested before the reference is used; a deleted window ends the wait at once but
    // makes the result false.
    QPointer<AssertionDebugWindow> const guard(&window);
    bool const done = handle_events_until([&] {
        if (!guard)
            return true;
        for (CounterexampleItem* item : window.counterexample_items())
            if (item->dividing())
                return false;
        return window.running_divisions() == 0;
    });
    settle();
    return done && guard;
}

void DebuggerTest::settle()
{
    // A relayout may post another (a row that learnt its size); two rounds settle every layout.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
}

bool DebuggerTest::deleted(QPointer<AssertionDebugWindow> const& window)
{
    // A plain pass over posted events can leave deferred deletions pending when no event loop
    // runs, so they are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
}

CounterexampleItem& DebuggerTest::current(AssertionDebugWindow& window)
{
    return *window.current_item();
}

std::vector<BehaviourItem*> DebuggerTest::rows(AssertionDebugWindow& window)
{
    QList<BehaviourItem*> const displayed = current(window).displayed_behaviours();
    return {displayed.begin(), displayed.end()};
}

QPointF DebuggerTest::cell_centre(BehaviourItem const& row, int cell)
{
    QLineF const line = row.edges().at(cell)->line();
    return line.pointAt(0.5);
}

QPointF DebuggerTest::node_centre(BehaviourItem const& row, int node)
{
    return row.nodes().at(node)->pos();
}

namespace {

QPoint view_point(AssertionDebugWindow& window, BehaviourItem const& row, QPointF const& point)
{
    MapsStyleView* view = window.ui().swimLaneGraph;
    QPointF const scene_point = row.mapToScene(point);
    // Scrolling comes first, because it changes the mapping from scene to view and a point outside
    // the viewport could not be clicked.
    view->ensureVisible(QRectF(scene_point, QSizeF(1, 1)), 5, 5);
    return view->mapFromScene(scene_point);
}

} // namespace

void DebuggerTest::click(AssertionDebugWindow& window, BehaviourItem const& row, QPointF const& point)
{
    QTest::mouseClick(window.ui().swimLaneGraph->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view_point(window, row, point));
}

void DebuggerTest::double_click(AssertionDebugWindow& window, BehaviourItem const& row, QPointF const& point)
{
    // As a mouse does it: press, release, the double click, release.
    QWidget* viewport = window.ui().swimLaneGraph->viewport();
    QPoint const at = view_point(window, row, point);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

void DebuggerTest::save(QWidget& widget, QString const& name)
{
    // A cancelling window keeps its spinner until the division ends, so waiting for it to hide
    // could only run into the limit.
    if (auto* window = qobject_cast<AssertionDebugWindow*>(&widget); window && !window->cancel_requested()) {
        EXPECT_TRUE(handle_events_until([&] { return !window->spinner()->isVisible(); }, 5000));
    }
    save_picture(widget, debugger_issue, name);
}

void DebuggerTest::add_counterexample(InteractiveAssertion& assertion, std::unique_ptr<Counterexample> counterexample)
{
    CounterexampleListAccess::of(*assertion.refinement_assertion()).push_back(std::move(counterexample));
}

} // namespace Corvane::GUI::Testing
