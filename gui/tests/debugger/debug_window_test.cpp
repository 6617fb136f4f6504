// The debug window: the fixtures' kinds through the engine, one window per kind, the selector, the zoom
// slider, the division bookkeeping on close and cancel, the reaction to a new session, the opener and
// the option.
#include <cmath>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QScrollBar>
#include <QSlider>
#include <QThreadPool>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "core/viewer_openers.h"
#include "debugger_fixture.h"
#include "gui/debug_viewer/behaviour_item.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/debug_viewer/machine_name_float.h"
#include "gui/viewer_windows.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/progress_spinner.h"
#include "refinement/assertion.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "runtime/options.h"
#include "stand_ins.h"

namespace Corvane::GUI::Testing {
namespace {

// Sets an option for the test's life.
class OptionValue {
public:
    // A rejected value only records a failure and the test goes on, so the object must exist
    // before the work that reads the option.
    OptionValue(std::string name, std::string const& value) : name_(std::move(name))
    {
        EXPECT_EQ(Options::set_value(name_, value), "");
    }
    // The value held before is not remembered, so two of these for the same option must not be
    // nested.
    ~OptionValue() { Options::reset_value(name_); }

private:
    std::string name_;
};

class DebugWindowTest : public DebuggerTest {};

QStringList selector_entries(AssertionDebugWindow& window)
{
    QStringList entries;
    for (int i = 0; i < window.ui().counterexampleComboBox->count(); ++i)
        entries.append(window.ui().counterexampleComboBox->itemText(i));
    return entries;
}

// The spinner hides once it has faded out.
bool spinner_gone(AssertionDebugWindow& window)
{
    return handle_events_until([&] { return !window.spinner()->isVisible(); }, 5000);
}

QStringList row_titles(AssertionDebugWindow& window)
{
    QStringList titles;
    for (BehaviourItem* row : DebuggerTest::rows(window))
        titles.append(row->title());
    return titles;
}

TEST_F(DebugWindowTest, EachFixtureGivesItsKind)
{
    struct Case {
        char const* script;
        std::vector<Counterexample::Type> types;
    };
    // The numbers are the engine's type codes, and the length of each list is also the number of
    // counterexamples to ask for: three.csp expects {2, 2, 2} and so runs with the option at "3".
    for (Case const& c : {Case{"trace.csp", {2}}, Case{"failure.csp", {3}}, Case{"determinism.csp", {4}},
                          Case{"divergence.csp", {9}}, Case{"deadlock.csp", {10}}, Case{"nested.csp", {2}},
                          Case{"late_start.csp", {2}}, Case{"three.csp", {2, 2, 2}}}) {
        SCOPED_TRACE(c.script);
        // Left empty for scripts with one expected counterexample, which leaves the option
        // untouched for them. As a local of the loop body it is reset before the next script is
        // loaded.
        std::optional<OptionValue> count;
        if (c.types.size() > 1)
            count.emplace("refinement.desired_counterexample_count", std::to_string(c.types.size()));
        QSharedPointer<InteractiveAssertion> const assertion = checked(QString::fromLatin1(c.script));
        boost::intrusive_ptr<Assertion> const engine = assertion->refinement_assertion();
        ASSERT_TRUE(engine);
        EXPECT_FALSE(engine->passed());
        std::vector<Counterexample::Type> types;
        for (auto const& counterexample : engine->counterexamples())
            types.push_back(counterexample->type());
        EXPECT_EQ(types, c.types);
        // Only the divergence case goes deeper: type 9 is a property counterexample holding one
        // behaviour, and that behaviour has to be a loop. The cast is unchecked and relies on that
        // code meaning that class.
        if (c.types == std::vector<Counterexample::Type>{9}) {
            auto const& property = static_cast<PropertyCounterexample const&>(*engine->counterexamples().front());
            EXPECT_EQ(property.behaviour().type(), Behaviour::Type::loop);
        }
    }
}

TEST_F(DebugWindowTest, OneWindowPerKind)
{
    struct Case {
        char const* script;
        char const* picture;
        QString entry;
        QStringList rows;
    };
    // The entry is the title followed by the length in brackets. Refinement and determinism
    // counterexamples compare two behaviours and so have two titled rows; divergence and deadlock
    // show a single row with no title.
    for (Case const& c :
         {Case{"trace.csp", "trace", "Trace Counterexample (Length 2)",
               {"Specification Behaviour", "Implementation Behaviour"}},
          Case{"failure.csp", "failure", "Acceptance Counterexample (Length 1)",
               {"Specification Behaviour", "Implementation Behaviour"}},
          Case{"determinism.csp", "determinism", "Determinism Counterexample (Length 1)",
               {"First Behaviour", "Second Behaviour"}},
          Case{"divergence.csp", "divergence", "Divergence Counterexample (Length 2)", {""}},
          // A deadlock's length is its behaviour's trace.
          Case{"deadlock.csp", "deadlock", "Deadlock Counterexample (Length 2)", {""}}}) {
        SCOPED_TRACE(c.script);
        QSharedPointer<InteractiveAssertion> const assertion = checked(QString::fromLatin1(c.script));
        AssertionDebugWindow& window = open(assertion);
        EXPECT_EQ(window.windowTitle(), assertion->description());
        EXPECT_EQ(selector_entries(window), QStringList{c.entry});
        // section() keeps what precedes the first " (", so "Trace Counterexample (Length 2)" is
        // expected in the scene as "Trace Counterexample".
        EXPECT_EQ(current(window).title_item()->text(), c.entry.section(QStringLiteral(" ("), 0, 0));
        EXPECT_EQ(row_titles(window), c.rows);
        EXPECT_TRUE(spinner_gone(window));
        EXPECT_TRUE(window.ui().selectionHintLabel->isVisible());
        EXPECT_FALSE(window.ui().behaviourInformation->isVisible());
        EXPECT_FALSE(window.ui().eventInformation->isVisible());
        EXPECT_FALSE(window.ui().nodeInformation->isVisible());
        save(window, QString::fromLatin1(c.picture));
    }
}

TEST_F(DebugWindowTest, ThreeCounterexamplesInTheEnginesOrder)
{
    OptionValue const three("refinement.desired_counterexample_count", "3");
    AssertionDebugWindow& window = open(checked("three.csp"));
    EXPECT_EQ(selector_entries(window), QStringList({"Trace Counterexample (Length 4)", "Trace Counterexample (Length 4)", "Trace Counterexample (Length 4)"}));
    QList<CounterexampleItem*> const items = window.counterexample_items();
    ASSERT_EQ(items.size(), 3);
    boost::intrusive_ptr<Assertion> const engine = window.assertion()->refinement_assertion();
    for (int i = 0; i < 3; ++i) {
        // Compares addresses, not contents: the three entries read alike in the selector, so only
        // identity can show that the order is the engine's and that the item refers to the
        // engine's own object.
        EXPECT_EQ(&items[i]->counterexample(), engine->counterexamples()[i].get());
        EXPECT_EQ(items[i]->isVisible(), i == 0);
        // The hidden ones were divided too, in the background.
        EXPECT_EQ(items[i]->behaviour_items().size(), 2);
    }
    EXPECT_EQ(window.current_item(), items[0]);
    window.ui().counterexampleComboBox->setCurrentIndex(2);
    settle();
    EXPECT_EQ(window.current_item(), items[2]);
    EXPECT_FALSE(items[0]->isVisible());
    EXPECT_TRUE(items[2]->isVisible());
    EXPECT_TRUE(spinner_gone(window));
    EXPECT_EQ(rows(window).size(), 2u);
}

TEST_F(DebugWindowTest, TitlesByTypeAndUndividedStandIns)
{
    QSharedPointer<InteractiveAssertion> const assertion = checked("trace.csp");
    struct Case {
        Counterexample::Type type;
        char const* title;
    };
    // Types 5 and 9 share the divergence title, and 7 is a type with no title of its own, which
    // falls back to "Unknown Counterexample".
    for (Case const& c : {Case{2, "Trace Counterexample"}, Case{3, "Acceptance Counterexample"},
                          Case{4, "Determinism Counterexample"}, Case{5, "Divergence Counterexample"},
                          Case{9, "Divergence Counterexample"}, Case{10, "Deadlock Counterexample"},
                          Case{7, "Unknown Counterexample"}}) {
        SCOPED_TRACE(c.title);
        // Declared before the item, which refers to it, so that it is destroyed after the item.
        StandInCounterexample const counterexample(c.type);
        CounterexampleItem item(assertion, counterexample, session().action_tracker(), nullptr);
        EXPECT_EQ(item.counterexample_title(), c.title);
        // A stand-in is no counterexample of the engine's classes: it has no context and is never divided.
        EXPECT_EQ(item.debug_context(), nullptr);
        // Without a context there is nothing to run, so the call must return without marking the
        // item as dividing; otherwise a window would wait for an end that never comes.
        item.start_division();
        EXPECT_FALSE(item.dividing());
    }

    // Goes behind the engine's own trace counterexample, which gives it selector index 1, and must
    // be in the list before the window builds its items.
    add_counterexample(*assertion, std::make_unique<StandInCounterexample>(7));
    AssertionDebugWindow& window = open(assertion);
    EXPECT_EQ(selector_entries(window),
              (QStringList{"Trace Counterexample (Length 2)", "Unknown Counterexample (Length 0)"}));
    window.ui().counterexampleComboBox->setCurrentIndex(1);
    settle();
    EXPECT_TRUE(spinner_gone(window));
    EXPECT_TRUE(current(window).behaviour_items().isEmpty());
    EXPECT_EQ(window.running_divisions(), 0);
    save(window, QStringLiteral("unknown"));
}

TEST_F(DebugWindowTest, OnlyTheShownCounterexampleFollowsASidewaysScroll)
{
    OptionValue const three("refinement.desired_counterexample_count", "3");
    AssertionDebugWindow& window = open(checked("three.csp"));
    QList<CounterexampleItem*> const items = window.counterexample_items();
    ASSERT_EQ(items.size(), 3);
    MapsStyleView* view = window.ui().swimLaneGraph;
    QSlider* slider = window.ui().zoomSlider;
    slider->setValue(100);
    // setValue() does not emit actionTriggered, which the zoom follows; an action that moves
    // nothing sends it for the value just set. At 100 the scene is magnified to 2, which should
    // make it wider than the view.
    slider->triggerAction(QAbstractSlider::SliderNoAction);
    settle();
    QScrollBar* scroll = view->horizontalScrollBar();
    // Without room to scroll, the float checks below would compare unmoved positions and prove
    // nothing.
    ASSERT_GT(scroll->maximum(), scroll->minimum());
    scroll->setValue(scroll->maximum());
    settle();
    double const left = view->mapToScene(QPoint(0, 0)).x();
    QGraphicsItem* shown_float = items[0]->machine_name_float();
    EXPECT_TRUE(shown_float->isVisible());
    EXPECT_NEAR(shown_float->scenePos().x(), left, 1.0);
    // The hidden counterexamples leave their floats where they were...
    for (int i = 1; i < 3; ++i)
        EXPECT_GT(std::abs(items[i]->machine_name_float()->scenePos().x() - left), 1.0) << i;

    // ... and place them when shown.
    window.ui().counterexampleComboBox->setCurrentIndex(2);
    settle();
    // This item was hidden during the scroll, so its float can only have reached the left edge by
    // being placed on showing. The edge is read again because the switch may have changed the
    // scroll position.
    QGraphicsItem* caught_up = items[2]->machine_name_float();
    EXPECT_TRUE(caught_up->isVisible());
    EXPECT_NEAR(caught_up->scenePos().x(), view->mapToScene(QPoint(0, 0)).x(), 1.0);
}

TEST_F(DebugWindowTest, ZoomSlider)
{
    AssertionDebugWindow& window = open("trace.csp");
    MapsStyleView* view = window.ui().swimLaneGraph;
    QSlider* slider = window.ui().zoomSlider;

    // The factor is the slider's value divided by 50: 100 gives 2.0 and 10 gives 0.2, the former
    // checked on both axes.
    slider->setValue(100);
    slider->triggerAction(QAbstractSlider::SliderNoAction);
    EXPECT_NEAR(view->scaleFactor().first, 2.0, 1e-6);
    EXPECT_NEAR(view->scaleFactor().second, 2.0, 1e-6);

    slider->setValue(10);
    slider->triggerAction(QAbstractSlider::SliderNoAction);
    EXPECT_NEAR(view->scaleFactor().first, 0.2, 1e-6);
    // A step zooms to where the slider stepped to (its value follows only after the action's signal).
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(slider->value(), 11);
    // From 10 to 11 the factor goes from 0.2 to 11 / 50 = 0.22. The tolerance of 0.01 is half that
    // step, so a zoom to the position before the step, 0.02 away, would fail.
    EXPECT_NEAR(view->scaleFactor().first, 0.22, 0.01);
    // Zooming in with the wheel up to the view's limit moves the slider to its end.
    QPoint const centre = view->viewport()->rect().center();
    // An angle delta of 120 is one notch of an ordinary wheel. Going from 0.22 to 2.0 is about a
    // ninefold zoom, which 60 notches should overrun, so that the limit and not the number of
    // notches decides the result.
    for (int i = 0; i < 60; ++i) {
        QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    EXPECT_NEAR(view->scaleFactor().first, 2.0, 1e-6);
    EXPECT_EQ(slider->value(), 100);

    // A fit that magnifies beyond 2 is pulled back when the view announces it.
    view->QGraphicsView::fitInView(QRectF(0, 0, 10, 10));
    // The qualified call above goes straight to Qt's own fit, which by default scales the two axes
    // separately. The assertion makes sure the 10 by 10 area really came out above the limit, so
    // that there is something to pull back.
    ASSERT_GT(view->scaleFactor().first, 2.0);
    QMetaObject::invokeMethod(view, "scale_factor_changed");
    EXPECT_NEAR(view->scaleFactor().first, 2.0, 1e-6);
    EXPECT_NEAR(view->scaleFactor().second, 2.0, 1e-6);
    EXPECT_EQ(slider->value(), 100);
}

// How a test asks the window to close.
enum class CloseBy { close, close_action };

void request_close(AssertionDebugWindow& window, CloseBy how)
{
    if (how == CloseBy::close) {
        window.close();
        return;
    }
    // The action is found by the platform's standard close shortcut. If none carries it, nothing
    // is triggered, which the caller's check of cancel_requested() then reports.
    for (QAction* action : window.actions())
        if (action->shortcut() == QKeySequence(QKeySequence::Close))
            action->trigger();
}

TEST_F(DebugWindowTest, ClosingDuringADivisionWaitsForIt)
{
    for (CloseBy how : {CloseBy::close, CloseBy::close_action}) {
        // The second argument holds divisions back until open() lets a given number go. The object
        // has to exist before the window, because opening the window starts the division.
        StandInContexts contexts(DivisionOutcome::succeeds, true);
        // Opened without waiting, since the division is held and the wait could not succeed. The
        // QPointer turns null when the window is deleted, which is how the end is noticed.
        QPointer<AssertionDebugWindow> window = &open(checked("trace.csp"), false);
        EXPECT_EQ(window->running_divisions(), 1);
        request_close(*window, how);
        // deleted() delivers pending deletions first, so a window that had merely been scheduled
        // for deletion would be gone here already.
        EXPECT_FALSE(deleted(window));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->cancel_requested());
        EXPECT_EQ(window->spinner()->message(), QStringLiteral("Cancelling…"));
        EXPECT_TRUE(window->spinner()->isVisible());
        EXPECT_TRUE(window->current_item()->canceller()->cancelled());
        // Pictured once faded in.
        EXPECT_TRUE(handle_events_until([&] { return window->spinner()->alpha() >= 0.85; }, 5000));
        save(*window, QStringLiteral("cancelling"));
        contexts.open(1);
        EXPECT_TRUE(handle_events_until([&] { return deleted(window); }));
    }
}

TEST_F(DebugWindowTest, SpinnerCancelCancelsEveryItemAndCloses)
{
    StandInContexts contexts(DivisionOutcome::succeeds, true);
    QSharedPointer<InteractiveAssertion> const assertion = checked("trace.csp");
    add_counterexample(*assertion, std::make_unique<StandInCounterexample>(2));
    add_counterexample(*assertion, std::make_unique<StandInCounterexample>(10));
    QPointer<AssertionDebugWindow> window = &open(assertion, false);
    EXPECT_EQ(window->running_divisions(), 3);
    EXPECT_EQ(window->spinner()->message(), QStringLiteral("Dividing…"));
    QMetaObject::invokeMethod(window->spinner(), "cancelled");
    for (CounterexampleItem* item : window->counterexample_items())
        EXPECT_TRUE(item->canceller()->cancelled());
    // Every division still succeeds; the window closes all the same once the last has ended.
    contexts.open(2);
    // Two of the three are let go, which leaves 3 - 2 = 1 running. The window must survive this,
    // because one of its items is still being divided.
    EXPECT_TRUE(handle_events_until([&] { return window->running_divisions() == 1; }));
    EXPECT_FALSE(deleted(window));
    contexts.open(1);
    EXPECT_TRUE(handle_events_until([&] { return deleted(window); }));
}

TEST_F(DebugWindowTest, AFailedOrThrowingDivisionClosesTheWindow)
{
    for (DivisionOutcome outcome : {DivisionOutcome::fails, DivisionOutcome::throws}) {
        StandInContexts contexts(outcome);
        // The wait is left out, since divided() reports false when the window vanishes while it is
        // waiting, and here it is expected to vanish.
        QPointer<AssertionDebugWindow> window = &open(checked("trace.csp"), false);
        EXPECT_TRUE(handle_events_until([&] { return deleted(window); }));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // Every division unregistered its action: a shut-down finds nothing to wait for.
    EXPECT_TRUE(session().action_tracker().start_shutdown());
}

TEST_F(DebugWindowTest, ACloseBeforeTheDivisionStartsWaitsForIt)
{
    QSharedPointer<InteractiveAssertion> const assertion = checked("trace.csp");
    // Every thread of the global pool is kept busy, so the division's start notification stays queued.
    QSemaphore release;
    // Counts the jobs that have really begun, while the other semaphore holds them. The jobs
    // capture both by reference, so neither may be destroyed before the last job is done.
    QSemaphore started;
    int const threads = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        QThreadPool::globalInstance()->start([&] {
            started.release();
            release.acquire();
        });
    // Blocks until all pool threads are taken: with four threads, it needs four permits. Opening
    // the window any sooner could let its division slip onto a thread that is still free.
    started.acquire(threads);
    QPointer<AssertionDebugWindow> window = &open(assertion, false);
    // No start has been reported yet, so the window must postpone its close because a division was
    // requested, not because it is known to run.
    window->close();
    EXPECT_FALSE(deleted(window));
    release.release(threads);
    EXPECT_TRUE(handle_events_until([&] { return deleted(window); }));

    // Many windows opened and closed at once leave nothing behind.
    for (int round = 0; round < 100; ++round) {
        QPointer<AssertionDebugWindow> quick = &open(assertion, false);
        quick->close();
        // Asserts, so that a window that never goes away ends the test at once instead of timing
        // out in each remaining round.
        ASSERT_TRUE(handle_events_until([&] { return deleted(quick); }));
    }
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
}

TEST_F(DebugWindowTest, NewSession)
{
    {
        // The inner scope puts the option back before the second half, where the window has to
        // outlive a reload.
        OptionValue const close_on_load("gui.close_windows_on_load", "on");
        QPointer<AssertionDebugWindow> window = &open("trace.csp");
        QPointer<AssertionDebugWindow> other = &open(session().assertions().first());
        ASSERT_TRUE(session().reload());
        EXPECT_TRUE(handle_events_until([&] { return deleted(window) && deleted(other); }));
    }
    AssertionDebugWindow& window = open("trace.csp");
    EXPECT_EQ(current(window).old_session_warning(), nullptr);
    // The age counts the reloads since the window's own session: 1 after the first, 2 after the
    // second. The item is fetched again in each round, so it does not matter whether the warning
    // is updated or replaced.
    for (int age : {1, 2}) {
        ASSERT_TRUE(session().reload());
        settle();
        ExtendedGraphicsTextItem* warning = current(window).old_session_warning();
        ASSERT_NE(warning, nullptr);
        EXPECT_EQ(warning->text(), QStringLiteral("WARNING: From an old session (age is %1)").arg(age));
    }
    EXPECT_TRUE(window.isVisible());
    save(window, QStringLiteral("old-session"));
}

TEST_F(DebugWindowTest, OpenerOpensOnlyForAFailedCheck)
{
    install_viewer_openers();
    auto debug_windows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<AssertionDebugWindow*>(widget); window && window->isVisible())
                ++count;
        return count;
    };
    load("trace.csp");
    QSharedPointer<InteractiveAssertion> const assertion = session().assertions().first();
    ViewerOpeners::assertion_debugger()(assertion, session().action_tracker());
    EXPECT_EQ(debug_windows(), 0) << "not checked yet";
    // Loading again makes a new session, so the assertion has to be fetched again; the earlier
    // pointer still refers to the unchecked one.
    checked("trace.csp");
    QSharedPointer<InteractiveAssertion> const failed = session().assertions().first();
    ViewerOpeners::assertion_debugger()(failed, session().action_tracker());
    ASSERT_EQ(debug_windows(), 1);
    // The opener made this window without the fixture knowing. Registering it lets the destructor
    // close it and wait for its deletion while the session still exists.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<AssertionDebugWindow*>(widget))
            windows_.emplace_back(window);
    EXPECT_TRUE(divided(*windows_.back()));
}

TEST_F(DebugWindowTest, CloseWindowsOnLoadOption)
{
    Options::OptionInformation const* information = Options::option_information("gui.close_windows_on_load");
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->default_value, "off");
    EXPECT_EQ(information->allowed_values, (std::vector<std::string>{"on", "off"}));
    EXPECT_EQ(information->description, "If true, closes all existing windows when reload/load is executed.");
    EXPECT_FALSE(information->requires_reload);
    EXPECT_FALSE(information->requires_restart);
    // Reads the same option through its typed handle. It is off here only if a test that switched
    // it on has also reset it.
    EXPECT_EQ(Options::value(close_windows_on_load), Flag::off);
}

} // namespace
} // namespace Corvane::GUI::Testing
