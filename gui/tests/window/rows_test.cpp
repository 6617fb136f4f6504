// The assertion and print-statement rows: what each shows for each outcome of a real run, the status
// line fed by the check's child tasks, and the windows that "?" and Debug open beside the row.
#include <algorithm>
#include <memory>
#include <set>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "core/assertion_info_widget.h"
#include "core/input/interactive_print_statement.h"
#include "core/input/interactive_session.h"
#include "core/task.h"
#include "core/viewer_openers.h"
#include "gui/widgets/mini_assertion.h"
#include "gui/widgets/mini_print_statement.h"
#include "gui/widgets/print_statement_widget.h"
#include "runtime/task.h"
#include "window_fixture.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::WindowTest;
using Light = CircularProgressIndicator::Status;

// The buttons a row shows, in form order: "Debug", "Cancel", "Check", "?".
QStringList shown_buttons(MiniAssertion& row)
{
    QStringList shown;
    for (QAbstractButton* const button : std::initializer_list<QAbstractButton*>{
             row.debugButton, row.cancelButton, row.runAssertionButton, row.infoButton})
        if (button->isVisibleTo(&row))
            shown << button->text();
    return shown;
}

QStringList shown_buttons(MiniPrintStatement& row)
{
    QStringList shown;
    for (QAbstractButton* const button :
         std::initializer_list<QAbstractButton*>{row.cancelButton, row.evaluateButton, row.infoButton})
        if (button->isVisibleTo(&row))
            shown << button->text();
    return shown;
}

// The top-level windows of the class that are shown, in no particular order.
template <class Window>
std::vector<Window*> open_windows()
{
    std::vector<Window*> found;
    for (QWidget* const widget : QApplication::topLevelWidgets())
        if (auto* const window = qobject_cast<Window*>(widget); window != nullptr && window->isVisible())
            found.push_back(window);
    return found;
}

// Where a window opened by the row's "?" belongs: its right edge at the light, top-aligned with it.
QPoint expected_corner(QWidget& row, QWidget& light, QWidget& window)
{
    QPoint const light_corner = row.mapToGlobal(light.pos());
    return {light_corner.x() - window.width(), light_corner.y()};
}

// The main window with a window beside it, as on the screen.
QPixmap side_by_side(QWidget& main, QWidget& beside)
{
    QRect const area = main.frameGeometry().united(beside.frameGeometry());
    QPixmap canvas(area.size());
    canvas.fill(Qt::darkGray);
    QPainter painter(&canvas);
    painter.drawPixmap(main.geometry().topLeft() - area.topLeft(), main.grab());
    painter.drawPixmap(beside.geometry().topLeft() - area.topLeft(), beside.grab());
    return canvas;
}

class RowsTest : public WindowTest {
protected:
    // A main window over rows.csp, placed away from the screen's left edge so that windows fit beside it.
    SessionWindow& rows_window()
    {
        SessionWindow& window = open_window(QStringLiteral("rows.csp"));
        window.move(600, 50);
        window.resize(1100, 900);
        return window;
    }

    static bool finished(QSharedPointer<InteractiveAssertion> const& assertion)
    {
        return assertion->status() == InteractiveAssertion::Finished ||
               assertion->status() == InteractiveAssertion::CompilationFailed;
    }
};

TEST_F(RowsTest, AnAssertionRowShowsEachOutcomeOfARealCheck)
{
    SessionWindow& window = rows_window();
    std::vector<MiniAssertion*> const rows = assertion_rows(window);
    ASSERT_EQ(rows.size(), 7U);
    // Fresh: inactive light, the text in bold with all of it as tip, no status line, Check and "?".
    for (MiniAssertion* const row : rows) {
        QString const description = row->displayed_assertion()->description();
        SCOPED_TRACE(description.toStdString());
        EXPECT_EQ(row->progressPulser->status(), Light::Inactive);
        EXPECT_EQ(row->nameLabel->text(), description);
        EXPECT_TRUE(row->nameLabel->font().bold());
        EXPECT_EQ(row->nameLabel->toolTip(), Qt::convertFromPlainText(description));
        EXPECT_FALSE(row->statusLabel->isVisibleTo(row));
        EXPECT_EQ(shown_buttons(*row), (QStringList{"Check", "?"}));
    }
    // Script text that looks like markup is shown as written, in the label and in its tip.
    EXPECT_EQ(rows[5]->displayed_assertion()->description(), "c.<0> -> STOP [T= STOP");
    QTextDocument tip;
    tip.setHtml(rows[5]->nameLabel->toolTip());
    EXPECT_EQ(tip.toPlainText().trimmed(), "c.<0> -> STOP [T= STOP");

    for (int i = 0; i < 6; ++i)
        rows[i]->runAssertionButton->click();
    ASSERT_TRUE(handle_events_until([&] {
        return std::all_of(rows.begin(), rows.begin() + 6,
                           [](MiniAssertion* row) {
                               return finished(row->displayed_assertion()) &&
                                      (row->progressPulser->status() == Light::Succeeded ||
                                       row->progressPulser->status() == Light::Failed);
                           }) &&
               runs_ended();
    }));

    struct Outcome {
        Light light;
        QString line;
        QStringList buttons;
    };
    Outcome const outcomes[] = {
        // A plain assertion that passed.
        {Light::Succeeded, "Finished: Passed", {"?"}},
        // A plain assertion that failed, with a counterexample.
        {Light::Failed, "Finished: Failed", {"Debug", "?"}},
        // A negated assertion that passed: its counterexample is what it asserts.
        {Light::Succeeded, "Finished: Passed", {"Debug", "?"}},
        // A negated assertion that failed: no counterexample.
        {Light::Failed, "Finished: Failed", {"?"}},
        // Compilation failed: it can be checked again.
        {Light::Failed, "Compilation Failed", {"Check", "?"}},
        {Light::Succeeded, "Finished: Passed", {"?"}},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i]->displayed_assertion()->description().toStdString());
        EXPECT_EQ(rows[i]->progressPulser->status(), outcomes[i].light);
        EXPECT_TRUE(rows[i]->statusLabel->isVisibleTo(rows[i]));
        EXPECT_EQ(rows[i]->statusLabel->text(), outcomes[i].line);
        EXPECT_EQ(shown_buttons(*rows[i]), outcomes[i].buttons);
    }

    // Check pressed on the slow one: only Cancel (enabled) while it runs; Cancel disables it at once,
    // and once stopped the row says so and offers Check again.
    MiniAssertion& slow = *rows[6];
    QSharedPointer<InteractiveAssertion> const counters = slow.displayed_assertion();
    slow.runAssertionButton->click();
    EXPECT_TRUE(slow.cancelButton->isEnabled());
    ASSERT_TRUE(handle_events_until([&] { return counters->status() == InteractiveAssertion::Checking; }));
    EXPECT_TRUE(handle_events_until([&] { return slow.progressPulser->status() == Light::Busy; }));
    EXPECT_EQ(shown_buttons(slow), (QStringList{"Cancel", "?"}));
    EXPECT_TRUE(slow.cancelButton->isEnabled());
    save(window, "rows-in-every-state-one-checking");
    slow.cancelButton->click();
    EXPECT_FALSE(slow.cancelButton->isEnabled());
    ASSERT_TRUE(handle_events_until([&] {
        return counters->status() == InteractiveAssertion::Compiled && runs_ended() &&
               slow.statusLabel->text() == "Cancelled";
    }));
    EXPECT_EQ(slow.progressPulser->status(), Light::Inactive);
    EXPECT_EQ(shown_buttons(slow), (QStringList{"Check", "?"}));
    // Check again re-enables Cancel, which the cancel had disabled.
    slow.runAssertionButton->click();
    EXPECT_TRUE(slow.cancelButton->isEnabled());
    ASSERT_TRUE(handle_events_until([&] { return counters->status() == InteractiveAssertion::Checking; }));
    counters->request_cancel();
    ASSERT_TRUE(
        handle_events_until([&] { return counters->status() == InteractiveAssertion::Compiled && runs_ended(); }));

    // "Cancelled" also over a finished status.
    rows[0]->displayed_assertion()->request_cancel();
    ASSERT_TRUE(QMetaObject::invokeMethod(rows[0], "update_display"));
    EXPECT_EQ(rows[0]->statusLabel->text(), "Cancelled");
    EXPECT_EQ(rows[0]->progressPulser->status(), Light::Succeeded);
    save(window, "rows-in-every-state");
}

TEST_F(RowsTest, TheStatusLineShowsTheLatestChildTaskLineAndFallsBackToTheLowestRemainingChild)
{
    SessionWindow& window = open_window(QStringLiteral("slow.csp"));
    MiniAssertion& row = *assertion_rows(window)[0];
    QSharedPointer<InteractiveAssertion> const slow = row.displayed_assertion();
    row.runAssertionButton->click();
    ASSERT_TRUE(handle_events_until(
        [&] { return slow->status() == InteractiveAssertion::Checking && !slow->task().isNull(); }));
    QSharedPointer<Task> const own = slow->task();
    // The check's own children (the compilation's) have ended and left the row's lines.
    ASSERT_TRUE(handle_events_until([&] {
        for (QSharedPointer<Task> const& child : own->child_tasks())
            if (!child->finished())
                return false;
        return true;
    }));
    QCoreApplication::processEvents();

    // Three children of the check's task, and a task of some other work. Everything below runs on the
    // GUI thread without handling events, so the check's own task lines cannot come between.
    auto* const engine = new Corvane::Task("stand-in", nullptr, false);
    auto finish_engine = std::make_unique<Corvane::AutoFinishingTask>(engine);
    std::vector<QSharedPointer<Task>> children;
    for (char const* name : {"one", "two", "three"})
        children.push_back(QSharedPointer<Task>::create(*engine, QString::fromLatin1(name), own));
    QSharedPointer<Task> const stranger = QSharedPointer<Task>::create(*engine, QStringLiteral("other"), nullptr);
    for (QSharedPointer<Task> const& task : {children[0], children[1], children[2], stranger})
        ASSERT_TRUE(QMetaObject::invokeMethod(&row, "task_created", Q_ARG(QSharedPointer<Task>, task)));

    stranger->set_status(QStringLiteral("not ours"));
    EXPECT_NE(row.statusLabel->text(), "not ours");
    children[0]->set_status(QStringLiteral("line of one"));
    EXPECT_EQ(row.statusLabel->text(), "line of one");
    EXPECT_TRUE(row.statusLabel->isVisibleTo(&row));
    children[1]->set_status(QStringLiteral("line of two"));
    children[2]->set_status(QStringLiteral("line of three"));
    EXPECT_EQ(row.statusLabel->text(), "line of three");
    children[0]->set_status(QStringLiteral("one again"));
    EXPECT_EQ(row.statusLabel->text(), "one again");

    // A child that is not shown goes: nothing changes.
    ASSERT_TRUE(QMetaObject::invokeMethod(&row, "task_finished", Q_ARG(QSharedPointer<Task>, children[1])));
    EXPECT_EQ(row.statusLabel->text(), "one again");
    // The shown one goes: the remaining child with the lowest key (its address) shows.
    ASSERT_TRUE(QMetaObject::invokeMethod(&row, "task_finished", Q_ARG(QSharedPointer<Task>, children[0])));
    EXPECT_EQ(row.statusLabel->text(), "line of three");
    // The last one goes: its line stays.
    ASSERT_TRUE(QMetaObject::invokeMethod(&row, "task_finished", Q_ARG(QSharedPointer<Task>, children[2])));
    EXPECT_EQ(row.statusLabel->text(), "line of three");

    // With two left, the lower address wins whichever reported last.
    std::vector<QSharedPointer<Task>> pair;
    for (char const* name : {"four", "five"})
        pair.push_back(QSharedPointer<Task>::create(*engine, QString::fromLatin1(name), own));
    std::sort(pair.begin(), pair.end(), [](auto const& a, auto const& b) { return a.data() < b.data(); });
    QSharedPointer<Task> const third = QSharedPointer<Task>::create(*engine, QStringLiteral("six"), own);
    for (QSharedPointer<Task> const& task : {pair[0], pair[1], third})
        ASSERT_TRUE(QMetaObject::invokeMethod(&row, "task_created", Q_ARG(QSharedPointer<Task>, task)));
    pair[1]->set_status(QStringLiteral("higher"));
    pair[0]->set_status(QStringLiteral("lower"));
    third->set_status(QStringLiteral("latest"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&row, "task_finished", Q_ARG(QSharedPointer<Task>, third)));
    EXPECT_EQ(row.statusLabel->text(), "lower");

    children.clear();
    pair.clear();
    slow->request_cancel();
    ASSERT_TRUE(handle_events_until([&] { return runs_ended() && slow->task().isNull(); }));
}

TEST_F(RowsTest, QuestionMarkAndDebugOpenAnotherWindowEachTimeTheInformationWindowLeftOfTheRow)
{
    int debugger_windows = 0;
    auto& opener = ViewerOpeners::assertion_debugger();
    auto const previous = opener;
    opener = [&](QSharedPointer<InteractiveAssertion> const& assertion, SessionActionTracker&) {
        EXPECT_EQ(assertion->description(), "Q :[deadlock free]");
        ++debugger_windows;
    };
    SessionWindow& window = rows_window();
    MiniAssertion& row = *assertion_rows(window)[1];
    row.runAssertionButton->click();
    ASSERT_TRUE(handle_events_until([&] { return finished(row.displayed_assertion()) && runs_ended(); }));
    ASSERT_TRUE(row.debugButton->isVisibleTo(&row));
    row.debugButton->click();
    row.debugButton->click();
    EXPECT_EQ(debugger_windows, 2);
    opener = previous;

    row.infoButton->click();
    std::vector<AssertionInfoWidget*> info = open_windows<AssertionInfoWidget>();
    ASSERT_EQ(info.size(), 1U);
    EXPECT_EQ(info[0]->pos(), expected_corner(row, *row.progressPulser, *info[0]));
    QLabel picture;
    picture.setPixmap(side_by_side(window, *info[0]));
    picture.adjustSize();
    save(picture, QStringLiteral("information-window-beside-its-row"));
    row.infoButton->click();
    EXPECT_EQ(open_windows<AssertionInfoWidget>().size(), 2U);
}

TEST_F(RowsTest, APrintRowShowsEachOutcomeAndItsDetailWindowOpensLeftOfIt)
{
    SessionWindow& window = rows_window();
    std::vector<MiniPrintStatement*> const rows = window.print_statement_rows();
    ASSERT_EQ(rows.size(), 3U);
    for (MiniPrintStatement* const row : rows) {
        QString const expression = row->displayed_statement()->description();
        SCOPED_TRACE(expression.toStdString());
        EXPECT_EQ(row->progressPulser->status(), Light::Inactive);
        EXPECT_EQ(row->expressionLabel->text(), expression);
        EXPECT_TRUE(row->expressionLabel->font().bold());
        EXPECT_EQ(row->expressionLabel->toolTip(), Qt::convertFromPlainText(expression));
        EXPECT_EQ(shown_buttons(*row), (QStringList{"Evaluate", "?"}));
        EXPECT_FALSE(row->statusLabel->isVisibleTo(row));
    }
    EXPECT_EQ(rows[0]->expressionLabel->text(), "<a>");

    // Evaluate All: the first evaluates, the second fails, the third runs until cancelled.
    window.evaluateAllButton->click();
    QSharedPointer<InteractivePrintStatement> const slow = rows[2]->displayed_statement();
    ASSERT_TRUE(handle_events_until([&] {
        return rows[0]->displayed_statement()->status() == InteractivePrintStatement::Evaluated &&
               rows[1]->displayed_statement()->status() == InteractivePrintStatement::EvaluationFailed &&
               slow->status() == InteractivePrintStatement::Evaluating &&
               rows[2]->progressPulser->status() == Light::Busy;
    }));
    // A row learns its statement's status through a queued signal: wait for both rows to show it.
    EXPECT_TRUE(handle_events_until([&] {
        return rows[0]->progressPulser->status() == Light::Succeeded &&
               rows[1]->progressPulser->status() == Light::Failed;
    }));
    EXPECT_EQ(shown_buttons(*rows[0]), QStringList{"?"});
    EXPECT_EQ(shown_buttons(*rows[1]), QStringList{"?"});
    EXPECT_EQ(shown_buttons(*rows[2]), (QStringList{"Cancel", "?"}));
    save(window, "print-rows-evaluating");

    // "?" opens a detail window beside the row, also while it evaluates; each press another.
    rows[2]->infoButton->click();
    std::vector<PrintStatementWidget*> details = open_windows<PrintStatementWidget>();
    ASSERT_EQ(details.size(), 1U);
    EXPECT_EQ(details[0]->pos(), expected_corner(*rows[2], *rows[2]->progressPulser, *details[0]));
    rows[2]->infoButton->click();
    EXPECT_EQ(open_windows<PrintStatementWidget>().size(), 2U);

    // Cancelled: back to inactive with Evaluate.
    rows[2]->cancelButton->click();
    ASSERT_TRUE(handle_events_until([&] {
        return slow->status() == InteractivePrintStatement::NotEvaluated && runs_ended() &&
               rows[2]->progressPulser->status() == Light::Inactive;
    }));
    EXPECT_EQ(shown_buttons(*rows[2]), (QStringList{"Evaluate", "?"}));
    EXPECT_EQ(rows[2]->statusLabel->text(), "Cancelled");
    EXPECT_FALSE(rows[2]->statusLabel->isVisibleTo(rows[2]));
    save(window, "print-rows-in-every-state");
}

} // namespace
} // namespace Corvane::GUI
