// The print statement window: its status line with times for each state, the error, the warnings and
// the result, following a real evaluation live, and resizing to what it shows.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "core/input/interactive_print_statement.h"
#include "core/input/interactive_session.h"
#include "core/theme.h"
#include "gui/widgets/print_statement_widget.h"
#include "window_fixture.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Status = InteractivePrintStatement::Status;

// Opens rows.csp afresh for each test and hands out its print statements by index: 0 evaluates to
// <a>, 1 ends in an error, and 2 keeps running until it is cancelled. The tests depend on that
// order in the script. Each one drives a statement through the session window's console and reads
// the labels of a separate statement window.
class PrintStatementWindowTest : public Testing::WindowTest {
protected:
    PrintStatementWindowTest() : window_(open_window(QStringLiteral("rows.csp"), false)) {}

    QSharedPointer<InteractivePrintStatement> statement(int index) const
    {
        // Returning a shared pointer lets a test and its statement window hold the same statement,
        // so progress made through one is seen by the other.
        return window_.session().print_statements()[index];
    }

    // Evaluates and waits for the end of the evaluation.
    void evaluate(QSharedPointer<InteractivePrintStatement> const& printed)
    {
        printed->start(window_.console());
        // Both halves are needed: the status leaves NotEvaluated as soon as evaluation is under
        // way, well before the run ends. A cancelled run returns to NotEvaluated and would never
        // satisfy this. A failed assertion here leaves just this helper, not the test, so callers
        // assert the expected status themselves.
        ASSERT_TRUE(handle_events_until([&] { return printed->status() != Status::NotEvaluated && runs_ended(); }));
    }

    // The seconds of a time line "<prefix> N.NNs"; -1 when the line has another shape.
    static double seconds(QString const& line, QString const& prefix)
    {
        // The prefix is escaped to match literally, and the anchors reject extra text: with the
        // prefix "Evaluated in", "Evaluated in 0.42s" gives 0.42, while "Evaluated in 0.4s" gives
        // -1. Callers compare with 0.0 and so check the shape and the value at once.
        QRegularExpressionMatch const match =
            QRegularExpression(QStringLiteral("^%1 (\\d+\\.\\d\\d)s$").arg(QRegularExpression::escape(prefix)))
                .match(line);
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    }

    static QColor window_text(QWidget const& widget) { return widget.palette().color(QPalette::WindowText); }

    SessionWindow& window_;
};

TEST_F(PrintStatementWindowTest, BeforeAndAfterASuccessfulEvaluationTheResultReadsAsWritten)
{
    QSharedPointer<InteractivePrintStatement> const printed = statement(0);
    // Allocated with new and no parent because the window has WA_DeleteOnClose, checked below:
    // closing it deletes it, which an object on the stack would not survive.
    PrintStatementWidget& window = *new PrintStatementWidget(printed, nullptr);
    window.show();
    EXPECT_EQ(window.statusLabel->text(), "Not Evaluated");
    EXPECT_FALSE(window.errorLabel->isVisibleTo(&window));
    EXPECT_FALSE(window.warningLabel->isVisibleTo(&window));
    EXPECT_FALSE(window.resultGroupBox->isVisibleTo(&window));
    EXPECT_TRUE(window.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Taken before the evaluation, as the baseline for the growth check once the result box has
    // appeared.
    int const fresh_height = window.height();

    evaluate(printed);
    ASSERT_EQ(printed->status(), Status::Evaluated);
    EXPECT_GE(seconds(window.statusLabel->text(), QStringLiteral("Evaluated in")), 0.0)
        << window.statusLabel->text().toStdString();
    EXPECT_TRUE(window.resultGroupBox->isVisibleTo(&window));
    EXPECT_EQ(window.resultGroupBox->title(), "Result");
    // The value <a> and the expression <a> are text, not markup.
    EXPECT_EQ(window.resultLabel->text(), "<a>");
    EXPECT_EQ(window.resultLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(window.printStatement->text(), "<a>");
    EXPECT_FALSE(window.refreshing());
    EXPECT_GT(window.height(), fresh_height);
    save(window, "print-statement-window-evaluated");
}

TEST_F(PrintStatementWindowTest, AFailedEvaluationShowsItsTimeAndErrorInTheErrorColourAndNoResult)
{
    QSharedPointer<InteractivePrintStatement> const failing = statement(1);
    evaluate(failing);
    ASSERT_EQ(failing->status(), Status::EvaluationFailed);
    // Made after the evaluation has ended, so the window must take its state from the statement
    // rather than from a change it witnesses.
    PrintStatementWidget& window = *new PrintStatementWidget(failing, nullptr);
    window.show();
    EXPECT_GE(seconds(window.statusLabel->text(), QStringLiteral("Evaluated to an error in")), 0.0)
        << window.statusLabel->text().toStdString();
    EXPECT_TRUE(window.errorLabel->isVisibleTo(&window));
    EXPECT_EQ(window.errorLabel->text(), failing->error());
    // The comparison above would also hold if both texts were empty.
    EXPECT_FALSE(window.errorLabel->text().isEmpty());
    EXPECT_EQ(window_text(*window.errorLabel), Theme::instance()->error_color());
    EXPECT_FALSE(window.resultGroupBox->isVisibleTo(&window));
    save(window, "print-statement-window-error");
}

TEST_F(PrintStatementWindowTest, WhileEvaluatingTheTimeGrowsAndACancelClearsTheWarningsAndShrinksTheWindow)
{
    QSharedPointer<InteractivePrintStatement> const slow = statement(2);
    // Started directly, since evaluate() would wait for an end that this statement does not reach
    // by itself.
    slow->start(window_.console());
    ASSERT_TRUE(handle_events_until([&] { return slow->status() == Status::Evaluating; }));
    PrintStatementWidget& window = *new PrintStatementWidget(slow, nullptr);
    window.show();
    EXPECT_TRUE(window.refreshing());
    double const first = seconds(window.statusLabel->text(), QStringLiteral("Evaluating for"));
    EXPECT_GE(first, 0.0) << window.statusLabel->text().toStdString();
    // The two hidden definitions: two warnings, one a line, in the warning colour.
    ASSERT_TRUE(window.warningLabel->isVisibleTo(&window));
    ASSERT_EQ(slow->warnings().size(), 2);
    EXPECT_EQ(window.warningLabel->text(), slow->warnings().join(QLatin1Char('\n')));
    EXPECT_EQ(window_text(*window.warningLabel), Theme::instance()->warning_color());
    EXPECT_FALSE(window.resultGroupBox->isVisibleTo(&window));
    // Each second the line is refreshed.
    EXPECT_TRUE(handle_events_until(
        [&] { return seconds(window.statusLabel->text(), QStringLiteral("Evaluating for")) >= first + 0.9; }, 10000));
    save(window, "print-statement-window-evaluating");
    // Must be measured while the warnings still show, before the cancel removes them.
    int const with_warnings = window.height();

    slow->request_cancel();
    ASSERT_TRUE(handle_events_until([&] { return slow->status() == Status::NotEvaluated && runs_ended(); }));
    // A cancelled statement has the same NotEvaluated status as a fresh one, so the label's text
    // is what tells them apart.
    EXPECT_EQ(window.statusLabel->text(), "Cancelled");
    EXPECT_FALSE(window.warningLabel->isVisibleTo(&window));
    EXPECT_LT(window.height(), with_warnings);
    save(window, "print-statement-window-cancelled");
}

} // namespace
} // namespace Corvane::GUI
