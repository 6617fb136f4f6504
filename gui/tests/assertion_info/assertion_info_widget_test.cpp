// The assertion information window: what it shows and hides in each status, its rates, storage lines and
// graphs, the ply list that follows its end, its refresh timer, and its closing at shut-down.
#include <atomic>
#include <memory>

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "core/assertion_info_widget.h"
#include "core/solarized_light_theme.h"
#include "core/theme.h"
#include "pictures.h"
#include "stand_in_check.h"

namespace Corvane::GUI {
namespace {

using Testing::CheckControl;
using Testing::ConsoleTest;
using Testing::handle_events_until;
using Status = InteractiveAssertion::Status;

// A clock whose milliseconds the test sets and whose date and time stand still at its making.
class TestClock : public InteractiveAssertion::Clock {
public:
    QTime time_of_day() const override { return made_.time(); }
    std::int64_t milliseconds() const override { return milliseconds_; }
    QDateTime date_time() const override { return made_; }

    // Atomic, so that a test can move the clock while a running check may be reading it from
    // another thread.
    std::atomic<std::int64_t> milliseconds_{0};

private:
    QDateTime const made_ = QDateTime::currentDateTime();
};

// Widgets that belong to a check. One test expects all of them hidden before the first run,
// another expects them shown while checking, except for the divergence rate.
char const* const checking_widgets[] = {
    "checkingTimeLabel",   "nodeStorageLabel",  "bfsPlysGroupBox",   "statesPerSecondGroupBox",
    "memoryGroupBox",      "storageStatsGroupBox", "workerCountLabel", "checkingRateLabel",
    "divergenceCheckingRateLabel", "transitionCheckingRateLabel",
};

// Opens one window at a time for the tests to look into: child(), text(), shown() and timer_runs()
// all search the window that open() made last, so open() has to come first.
class AssertionInfoTest : public ConsoleTest {
protected:
    AssertionInfoTest()
    {
        // The expected texts use English digit grouping and decimal points, such as "1,234 blocks"
        // and "(3.00)". The destructor sets the C locale again for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The theme is shared by the whole program, so it is activated only if no earlier test has
        // done so.
        if (!Theme::instance())
            SolarizedLightTheme::activate();
    }
    ~AssertionInfoTest() override
    {
        // The QPointer is null if the window has already deleted itself, and deleting null does
        // nothing. This runs before the base fixture's destructor, so the window goes before what
        // that fixture holds.
        delete window_.data();
        QLocale::setDefault(QLocale::c());
    }

    AssertionInfoWidget& open(QSharedPointer<InteractiveAssertion> const& assertion)
    {
        window_ = new AssertionInfoWidget(assertion, session().action_tracker(), nullptr);
        window_->show();
        return *window_;
    }

    template <class W = QWidget>
    W* child(char const* name)
    {
        // findChild matches the type as well as the object name, so asking for a QLabel also
        // checks that the widget is one. The default QWidget is enough for visibility.
        W* const found = window_->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(char const* name) { return child<QLabel>(name)->text(); }
    // isVisibleTo asks whether the widget would show if the window did, so the answer depends on
    // what the window hides and not on the state of the window itself on the screen.
    bool shown(char const* name) { return child(name)->isVisibleTo(window_.data()); }
    bool timer_runs() { return child<QTimer>("refresh_timer")->isActive(); }
    // Waits until the window shows the status text.
    bool shows(QString const& status)
    {
        return handle_events_until([&] { return text("statusLabel") == status; });
    }
    // Shows the progress in the window as a sample would.
    void show_progress(Progress const& progress)
    {
        using Sample = std::pair<QTime, const Progress*>;
        Sample const sample(QTime(), &progress);
        // The slot is found by the text of its signature, so the argument's type name is written
        // out in full; the alias Sample would not match. The window lives in the test's thread, so
        // the call is direct and the pointer in the sample needs to last only until it returns.
        QMetaObject::invokeMethod(window_.data(), "new_sample_taken", QArgument<Sample>("std::pair<QTime,const Progress*>", sample));
    }

    QPointer<AssertionInfoWidget> window_;
};

TEST_F(AssertionInfoTest, ANeverRunAssertionShowsOnlyItsTitleAndStatus)
{
    load("good.csp");
    AssertionInfoWidget& window = open(session().assertions()[0]);
    EXPECT_EQ(window.windowTitle(), "P [T= Q");
    EXPECT_EQ(text("statusLabel"), "Not started");
    EXPECT_TRUE(shown("assertionTitle"));
    EXPECT_TRUE(shown("statusLabel"));
    for (char const* name : checking_widgets)
        EXPECT_FALSE(shown(name)) << name;
    for (char const* name : {"viewMachineStructureButton", "communicationGraphButton", "compilationTimeLabel",
                             "compilationErrorLabel"})
        EXPECT_FALSE(shown(name)) << name;
    EXPECT_FALSE(timer_runs());
    Testing::save_picture(window, 68, "assertion_info_never_run");
}

TEST_F(AssertionInfoTest, EveryStatusAndTheRefreshTimer)
{
    load("good.csp");
    auto const running = std::make_shared<CheckControl>();
    auto const control = std::make_shared<CheckControl>();
    // Keeps the compilation from ending until release_compilation(), so that the short Compiling
    // status can be observed.
    control->hold_compilation = true;
    QSharedPointer<InteractiveAssertion> const blocker = Testing::add_stand_in(session(), running);
    QSharedPointer<InteractiveAssertion> const shown_one = Testing::add_stand_in(session(), control);
    blocker->start(console());
    // The blocker must already be checking when the second assertion starts; this is what makes
    // the second one wait in the queue.
    ASSERT_TRUE(handle_events_until([&] { return blocker->status() == Status::Checking; }));
    // Opened before the start, so that the window follows the run from its first status on.
    open(shown_one);
    shown_one->start(console());
    ASSERT_TRUE(shows("Queued..."));
    EXPECT_FALSE(timer_runs());
    EXPECT_TRUE(shown("compilationTimeLabel"));
    // Lets the blocker's check end, which gives the queued assertion its turn.
    running->open_check();
    ASSERT_TRUE(shows("Compiling..."));
    EXPECT_TRUE(timer_runs());
    EXPECT_TRUE(text("compilationTimeLabel").startsWith("Compiling for "));
    control->release_compilation();
    ASSERT_TRUE(shows("Checking..."));
    // Checking leaves the timer as it was: running when the window went from compiling straight to
    // checking, stopped when it saw the compiled status in between (which depends on when the queued
    // status signals are handled), so the timer is not asserted here.
    EXPECT_TRUE(text("compilationTimeLabel").startsWith("Compiled in "));
    EXPECT_TRUE(shown("nodeStorageLabel"));
    // A cancelled check leaves a compiled assertion; a stand-in has no machine to view. The run
    // has ended (and a new start is taken) once it reports the check's end, after the status.
    std::atomic<bool> ended = false;
    // A direct connection runs the lambda in whichever thread emits the signal, without waiting
    // for the test's event loop, hence the atomic flag.
    QObject::connect(shown_one.data(), &InteractiveAssertion::checking_finished, shown_one.data(),
                     [&ended](bool) { ended = true; }, Qt::DirectConnection);
    shown_one->request_cancel();
    ASSERT_TRUE(shows("Compiled"));
    ASSERT_TRUE(handle_events_until([&] { return ended.load(); }));
    EXPECT_FALSE(timer_runs());
    EXPECT_FALSE(shown("viewMachineStructureButton"));
    EXPECT_FALSE(shown("nodeStorageLabel"));
    // Opened before the second start, so this check runs to its end without waiting. It ends as
    // failed because passes was not set; the last part of the test sets it and expects Passed.
    control->open_check();
    shown_one->start(console());
    ASSERT_TRUE(shows("Finished: Failed"));
    EXPECT_FALSE(timer_runs());

    auto const passing = std::make_shared<CheckControl>();
    passing->passes = true;
    passing->open_check();
    QSharedPointer<InteractiveAssertion> const passed = Testing::add_stand_in(session(), passing);
    open(passed);
    passed->start(console());
    ASSERT_TRUE(shows("Finished: Passed"));
}

TEST_F(AssertionInfoTest, TheViewerButtonsFollowTheMachine)
{
    // The first assertion is about a plain recursive process, the second about a parallel
    // composition. Both are deadlock free: in the second, Q does b first, then both do a together,
    // and so on.
    write_script("machines.csp", "channel a, b\nP = a -> b -> P\nQ = b -> a -> Q\n"
                                 "assert P :[deadlock free]\nassert (P [| {a} |] Q) :[deadlock free]\n");
    load("machines.csp");
    struct Case {
        int index;
        bool communication_graph;
    };
    for (Case const c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.index);
        QSharedPointer<InteractiveAssertion> const assertion = session().assertions()[c.index];
        open(assertion);
        assertion->start(console());
        ASSERT_TRUE(shows("Finished: Passed"));
        EXPECT_TRUE(shown("viewMachineStructureButton"));
        // Only the composition has components that communicate, so the graph button is expected
        // for index 1 and not for index 0.
        EXPECT_EQ(shown("communicationGraphButton"), c.communication_graph);
        EXPECT_FALSE(timer_runs());
        // Until the viewers are built, the buttons open nothing.
        child<QPushButton>("viewMachineStructureButton")->click();
        // click() needs an enabled button, not a visible one, so for index 0 it is called on a
        // button that is hidden.
        child<QPushButton>("communicationGraphButton")->click();
    }
}

TEST_F(AssertionInfoTest, ACompilationErrorIsShownAsWritten)
{
    load("good.csp");
    auto const control = std::make_shared<CheckControl>();
    // The "<a>" in the message looks like an HTML tag, which a label that guesses its format could
    // swallow.
    control->compile_error = "The event c.<a> is not of the channel's type";
    QSharedPointer<InteractiveAssertion> const assertion = Testing::add_stand_in(session(), control);
    AssertionInfoWidget& window = open(assertion);
    assertion->start(console());
    ASSERT_TRUE(shows("Compilation failed"));
    EXPECT_FALSE(timer_runs());
    EXPECT_EQ(text("compilationErrorLabel"), "The event c.<a> is not of the channel's type");
    // text() returns the string as it was set whatever the format, so the comparison above cannot
    // show that the label draws it literally; the format has to be checked too.
    EXPECT_EQ(child<QLabel>("compilationErrorLabel")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown("compilationErrorLabel"));
    EXPECT_FALSE(shown("viewMachineStructureButton"));
    Testing::save_picture(window, 68, "assertion_info_compilation_failed");
}

TEST_F(AssertionInfoTest, RatesGraphsAndStorageWhileChecking)
{
    load("good.csp");
    auto const clock = std::make_shared<TestClock>();
    auto const control = std::make_shared<CheckControl>();
    QSharedPointer<InteractiveAssertion> const assertion = Testing::add_stand_in(session(), control);
    // Set before the start, so that the run's start and its samples are all timed by this clock,
    // beginning at 0 ms.
    assertion->set_clock(clock);
    AssertionInfoWidget& window = open(assertion);
    AssertionRateDataSource const rates(*assertion);
    assertion->start(console());
    ASSERT_TRUE(shows("Checking..."));

    // The first sample: no rate yet.
    std::vector<unsigned long> plies{1, 3, 9, 27, 81, 243, 500, 700, 400, 100};
    // Builds progress with twice as many transitions as states and the first ply_count entries of
    // plies, so ply_count may be at most 10. The first storage appears on the History line, the
    // second on the Done line.
    auto progress = [&](unsigned long states, std::size_t ply_count) {
        return std::make_unique<BFSProgress>(
            4, states, 2 * states, 0, static_cast<unsigned>(ply_count), 50, 0,
            std::vector<unsigned long>(plies.begin(), plies.begin() + static_cast<long>(ply_count)),
            std::vector<unsigned long>(ply_count, 0), Testing::storage(1024, 10, 2000, 6000, 1),
            Testing::storage(4096, 1234, 1000, 3000, 3), Testing::storage(0, 0, 0, 0, 5),
            Testing::storage(0, 0, 0, 0, 7));
    };
    // The clock is moved before the progress is set, because the sample takes its time from the
    // clock when it is taken.
    clock->milliseconds_ = 1000;
    control->set_progress(progress(1000, 4));
    ASSERT_TRUE(handle_events_until([&] { return assertion->progress_sample_count() == 1; }));
    ASSERT_TRUE(handle_events_until([&] { return text("workerCountLabel") == "BFS using 4 workers"; }));
    // At a rate of 0 there is no quotient for the time per gigastate, and the text shows
    // 1,000,000,000 minutes.
    EXPECT_EQ(text("checkingRateLabel"), "Visiting at 0 states/second (1,000,000,000 minutes/gigastate)");
    EXPECT_EQ(text("transitionCheckingRateLabel"), "Visiting at 0 transitions/second");
    EXPECT_EQ(text("doneStorageStats"), "Done: 4 KB cache, 1 KB raw, 1,234 blocks");
    EXPECT_EQ(text("currentLevelStorageStats"), "Current Ply: 0 B cache, 0 B raw, 0 blocks");
    EXPECT_EQ(text("historyStorageStats"), "History: 1 KB cache, 6 KB compressed, 2 KB raw (3.00), 10 blocks");
    EXPECT_TRUE(text("checkingTimeLabel").startsWith("Visited 1,000 states and 2,000 transitions in "));
    for (char const* name : checking_widgets)
        EXPECT_EQ(shown(name), QString(name) != "divergenceCheckingRateLabel") << name;

    // A second sample in the same millisecond counts as 1 ms later.
    control->set_progress(progress(3000, 7));
    ASSERT_TRUE(handle_events_until([&] { return assertion->progress_sample_count() == 2; }));
    ASSERT_TRUE(handle_events_until([&] { return text("checkingRateLabel").startsWith("Visiting at 2,000,000 "); }));
    // 2,000 more states in 1 ms are 2,000,000 states a second; 10^9 states then take 500 seconds,
    // which is 8 whole minutes.
    EXPECT_EQ(text("checkingRateLabel"), "Visiting at 2,000,000 states/second (8 minutes/gigastate)");
    // A third that gains 999 states in 1000 ms plots a rate of 0.
    clock->milliseconds_ = 2000;
    control->set_progress(progress(3999, 10));
    ASSERT_TRUE(handle_events_until([&] { return assertion->progress_sample_count() == 3; }));
    EXPECT_EQ(rates.points(), 3u);
    // The graph measures its first point from the start of the check: 1,000 states in 1,000 ms.
    // The label showed 0 for the same sample.
    EXPECT_EQ(rates.point(0), QPointF(1.0, 1000.0));
    // The point stays at 1.0 seconds, the clock's own reading; the extra millisecond counts only
    // in the rate.
    EXPECT_EQ(rates.point(1), QPointF(1.0, 2000000.0));
    // 999 states in 1,000 ms are less than one whole state per millisecond, and the point is 0
    // rather than 999.
    EXPECT_EQ(rates.point(2), QPointF(2.0, 0.0));
    EXPECT_EQ(rates.format_y_value(1234.4), "1234 states/s");
    MemoryUsageDataSource const memory(*assertion);
    // The sum of the fourth figures of the storages: 6,000 for History and 3,000 for Done, the
    // other two being 0.
    EXPECT_EQ(memory.point(2), QPointF(2.0, 9000.0));
    // The result is not checked: the wait only lets the last sample reach the window before the
    // picture is taken.
    handle_events_until([&] { return text("checkingTimeLabel").contains("(on ply 10)"); });
    Testing::save_picture(window, 68, "assertion_info_checking");

    // Finished, with start and end at the same moment: the rates are over 1 second.
    control->set_progress(progress(100, 10));
    control->open_check();
    ASSERT_TRUE(shows("Finished: Failed"));
    // 100 states over 1 second; 10^9 states would take 10^7 seconds, or 166,667 minutes.
    EXPECT_EQ(text("checkingRateLabel"), "Visited at 100 states/second (166,667 minutes/gigastate)");
    EXPECT_EQ(text("transitionCheckingRateLabel"), "Visited at 200 transitions/second");
}

TEST_F(AssertionInfoTest, StorageLinesAndBytesPerStateStayFinite)
{
    load("good.csp");
    auto const control = std::make_shared<CheckControl>();
    AssertionInfoWidget& window = open(Testing::add_stand_in(session(), control));
    using Statistics = CachingStorageManager::Statistics;
    // With false, the line leaves out the compressed size and the ratio.
    EXPECT_EQ(window.store_string("Done", Statistics(), false), "Done: 0 B cache, 0 B raw, 0 blocks");
    // The ratio in brackets is 3000 / 1000, and the sizes are rounded to whole kilobytes.
    EXPECT_EQ(window.store_string("Total", Testing::storage(4096, 1234567, 1000, 3000, 1), true),
              "Total: 4 KB cache, 3 KB compressed, 1 KB raw (3.00), 1,234,567 blocks");
    // No finite ratio: shown as 0, and the bytes per gigastate unscaled.
    EXPECT_EQ(window.store_string("Total", Testing::storage(0, 1, 0, 5000, 1), true),
              "Total: 0 B cache, 5 KB compressed, 0 B raw (0.00), 1 blocks");
    control->set_progress(Testing::bfs_progress(100, 1, Testing::storage(0, 1, 0, 5000, 1)));
    control->open_check();
    QSharedPointer<InteractiveAssertion> const assertion = session().assertions().last();
    assertion->start(console());
    ASSERT_TRUE(shows("Finished: Failed"));
    // 16 bytes times 10^9 states are 16.00 GB. A finite ratio would multiply this: a ratio of 3.00
    // would give 48.00 GB.
    EXPECT_EQ(text("nodeStorageLabel"), "Requires 16 bytes per state (16.00 GB per gigastate)");
    EXPECT_FALSE(text("totalStorageStats").contains("inf"));
}

TEST_F(AssertionInfoTest, ThePlyListFollowsItsEndUnlessScrolledAway)
{
    load("good.csp");
    auto const control = std::make_shared<CheckControl>();
    QSharedPointer<InteractiveAssertion> const assertion = Testing::add_stand_in(session(), control);
    open(assertion);
    assertion->start(console());
    ASSERT_TRUE(shows("Checking..."));
    QScrollBar* const bar = child<QScrollArea>("bfsPlyScrollArea")->verticalScrollBar();
    // The returned pointer owns the progress, and as a temporary it lives until the end of the
    // statement, long enough for the direct call in show_progress().
    auto plies = [](std::size_t count) { return Testing::bfs_progress(1000 * count, static_cast<unsigned>(count)); };

    // The control is given no progress of its own, so the plies in the list come from these calls.
    show_progress(*plies(60));
    // The scroll range grows only when the new rows are laid out, which takes event handling.
    ASSERT_TRUE(handle_events_until([&] { return bar->maximum() > 0; }));
    EXPECT_EQ(bar->value(), bar->maximum());
    int const before = bar->maximum();
    show_progress(*plies(80));
    // Without waiting for the range to grow, the next comparison could hold for the old range and
    // prove nothing.
    ASSERT_TRUE(handle_events_until([&] { return bar->maximum() > before; }));
    EXPECT_EQ(bar->value(), bar->maximum());

    // Stands for a user scrolling up. From here on, new plies must leave the position alone
    // although the range grows.
    bar->setValue(0);
    int const scrolled = bar->maximum();
    show_progress(*plies(100));
    ASSERT_TRUE(handle_events_until([&] { return bar->maximum() > scrolled; }));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(AssertionInfoTest, AShutDownClosesTheWindow)
{
    load("good.csp");
    // A tracker of the test's own, so that the shut-down concerns this window and not the
    // session's tracker.
    SessionActionTracker tracker;
    // Not made with open(): this window is to delete itself, and window_ stays null, so the
    // fixture has nothing to delete.
    auto* const window = new AssertionInfoWidget(session().assertions()[0], tracker, nullptr);
    QPointer<AssertionInfoWidget> watched(window);
    window->show();
    EXPECT_TRUE(tracker.start_shutdown());
    EXPECT_TRUE(handle_events_until([&] { return !window->isVisible(); }));
    // Closed, it deletes itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A QPointer becomes null only when its object is destroyed, which tells a deleted window from
    // one that is merely hidden.
    EXPECT_TRUE(watched.isNull());
}

} // namespace
} // namespace Corvane::GUI
