// The task row: the light as a progress pie or a plain busy light, the status line shown and hidden, the
// light's colour and time at the end, the children section and its title, the separator, and names and
// status lines shown literally in tool tips.
#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "core/task.h"
#include "core/theme.h"
#include "gui/widgets/mini_task.h"
#include "task_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// The text that a rich-text tool tip shows.
QString shown_tip(QString const& tip)
{
    // Reading the tip as HTML and taking its plain text back decodes escaped characters and drops
    // real tags. A name put into a tip unescaped would lose its tags here, and the comparison in
    // the markup test would fail.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

using TaskRow = GUITasks;

TEST_F(TaskRow, TheLightIsAPieOnlyForTasksWithMeasurableProgress)
{
    Made const indeterminate = make_task("Compiling P", nullptr, false);
    MiniTask plain(indeterminate.gui, nullptr);
    // A maximum of 0 marks the busy light; the pie below has the range 0 to 100.
    EXPECT_EQ(plain.progressPulser->maximum(), 0);
    EXPECT_EQ(plain.progressPulser->status(), CircularProgressIndicator::Busy);
    EXPECT_EQ(plain.progressPulser->diameter(), 12.0);

    Made const measured = make_task("Checking P [T= Q");
    MiniTask pie(measured.gui, nullptr);
    EXPECT_EQ(pie.progressPulser->minimum(), 0);
    EXPECT_EQ(pie.progressPulser->maximum(), 100);
    EXPECT_EQ(pie.progressPulser->value(), 0);
    // The percentage is cut off, not rounded: 0.999 gives 99.9 and is expected as 99, so the pie
    // is not full before the task is. 0.25 and 0.5 are exact in binary, so cutting off cannot turn
    // them into 24 or 49.
    for (auto const& [progress, value] : {std::pair{0.25, 25}, {0.5, 50}, {0.999, 99}}) {
        set_progress(measured.engine, progress);
        EXPECT_EQ(pie.progressPulser->value(), value) << progress;
    }
}

TEST_F(TaskRow, TheStatusLabelShowsOnlyNonEmptyStatusLines)
{
    Made const made = make_task("Checking P [F= Q");
    MiniTask row(made.gui, nullptr);
    // The form's sample texts are gone.
    EXPECT_EQ(row.nameLabel->text(), QStringLiteral("Checking P [F= Q"));
    // isHidden tells whether the label itself was hidden. The row is never shown in this test, so
    // isVisible would be false whatever the row did.
    EXPECT_TRUE(row.statusLabel->isHidden());
    EXPECT_TRUE(row.childrenWidget->isHidden());

    set_status(made.engine, "Ply 3: 1,024 states");
    EXPECT_FALSE(row.statusLabel->isHidden());
    EXPECT_EQ(row.statusLabel->text(), QStringLiteral("Ply 3: 1,024 states"));
    EXPECT_EQ(shown_tip(row.statusLabel->toolTip()), QStringLiteral("Ply 3: 1,024 states"));
    // The inactive group is the one used while the window is not the active one, so the label must
    // have the theme's colour there too.
    EXPECT_EQ(row.statusLabel->palette().color(QPalette::Inactive, QPalette::WindowText),
              Theme::instance()->primary_text_color());

    set_status(made.engine, "");
    EXPECT_TRUE(row.statusLabel->isHidden());

    // A task that has a status line when its row is made shows it at once.
    set_status(made.engine, "Compiling");
    // No status change follows the making of this second row, so its label can only be right if
    // the row reads the status that the task already has.
    MiniTask later(made.gui, nullptr);
    EXPECT_FALSE(later.statusLabel->isHidden());
    EXPECT_EQ(later.statusLabel->text(), QStringLiteral("Compiling"));
}

TEST_F(TaskRow, TheEndTurnsTheLightGreenOrRedWithTheRunningTimeInItsTip)
{
    // The character class admits all that the 'g' number format can write for a time, an exponent
    // such as 1e-05 included. The anchors make the pattern cover the whole tip.
    QRegularExpression const tip(QStringLiteral("^Finished in ([0-9.e+-]+) seconds\\.$"));
    for (bool const cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "finished");
        Made const made = make_task("Checking P [T= Q");
        MiniTask row(made.gui, nullptr);
        finish(made.engine, cancelled);
        // Read after the end, so it bounds the time in the tip from above. It is in milliseconds,
        // hence the division by 1000 below.
        qint64 const after = made.gui->running_time();
        EXPECT_EQ(row.progressPulser->status(),
                  cancelled ? CircularProgressIndicator::Failed : CircularProgressIndicator::Succeeded);
        QRegularExpressionMatch const match = tip.match(row.progressPulser->toolTip());
        // This has to stop the test: without a match the captured text is empty and converts to 0,
        // which would pass both bounds below.
        ASSERT_TRUE(match.hasMatch()) << row.progressPulser->toolTip().toStdString();
        double const seconds = match.captured(1).toDouble();
        EXPECT_GE(seconds, 0.0);
        EXPECT_LE(seconds, after / 1000.0);
    }
    // The time is written in the shortest form of six significant digits.
    EXPECT_EQ(QStringLiteral("Finished in %1 seconds.").arg(12500 / 1000.0, 0, 'g', 6),
              QStringLiteral("Finished in 12.5 seconds."));
}

TEST_F(TaskRow, ARowToldToShowChildrenExpandsAtTheFirstChildWhileANestedRowStaysCollapsed)
{
    Made const parent = make_task("Checking P [F= Q");
    MiniTask row(parent.gui, nullptr);
    // Asked for while there are no children: the section stays hidden, and the request has to be
    // remembered until the first child arrives.
    row.showChildren();
    EXPECT_TRUE(row.childrenWidget->isHidden());

    Made const child = make_task("Compiling", parent.engine);
    EXPECT_FALSE(row.childrenWidget->isHidden());
    EXPECT_TRUE(row.childrenWidget->expanded());
    EXPECT_EQ(row.childrenWidget->title(), QStringLiteral("Children (0/1 finished)"));
    // A separator before every child row, the first one included.
    ASSERT_EQ(row.childTasksLayout->count(), 2);
    // The count asserted above guarantees items 0 and 1, so neither itemAt call returns null here.
    EXPECT_NE(qobject_cast<QFrame*>(row.childTasksLayout->itemAt(0)->widget()), nullptr);
    auto* const child_row = qobject_cast<MiniTask*>(row.childTasksLayout->itemAt(1)->widget());
    ASSERT_NE(child_row, nullptr);
    EXPECT_EQ(child_row->task(), child.gui);
    EXPECT_FALSE(child_row->isHidden());

    // The child's row was never told to show children. Its section therefore appears with a title
    // but collapsed, and the row within it stays hidden until the call to showChildren further
    // down.
    Made const grandchild = make_task("Normalising", child.engine);
    EXPECT_FALSE(child_row->childrenWidget->isHidden());
    EXPECT_FALSE(child_row->childrenWidget->expanded());
    EXPECT_EQ(child_row->childrenWidget->title(), QStringLiteral("Children (0/1 finished)"));
    // Index 1 again, since the separator before the grandchild's row takes index 0.
    auto* const grandchild_row = qobject_cast<MiniTask*>(child_row->childTasksLayout->itemAt(1)->widget());
    ASSERT_NE(grandchild_row, nullptr);
    EXPECT_TRUE(grandchild_row->isHidden());
    finish(grandchild.engine);
    EXPECT_EQ(child_row->childrenWidget->title(), QStringLiteral("Children (1/1 finished)"));

    // Told later, a row with children expands at once.
    child_row->showChildren();
    EXPECT_TRUE(child_row->childrenWidget->expanded());
    EXPECT_FALSE(grandchild_row->isHidden());
}

TEST_F(TaskRow, TheChildrenTitleCountsTheFinishedChildren)
{
    Made const parent = make_task("Checking P [FD= Q");
    MiniTask row(parent.gui, nullptr);
    std::vector<Made> children;
    for (char const* name : {"Compiling P", "Compiling Q", "Normalising Q"})
        children.push_back(make_task(name, parent.engine));
    EXPECT_EQ(row.childrenWidget->title(), QStringLiteral("Children (0/3 finished)"));
    // Three children do not expand the section by themselves; that takes showChildren, which this
    // test never calls.
    EXPECT_FALSE(row.childrenWidget->expanded());
    // The middle child ends first, so the count cannot depend on the children ending in the order
    // they were made.
    finish(children[1].engine);
    EXPECT_EQ(row.childrenWidget->title(), QStringLiteral("Children (1/3 finished)"));
    finish(children[0].engine);
    // A cancelled child counts as finished too: with this one the title goes from two to three of
    // three.
    finish(children[2].engine, true);
    EXPECT_EQ(row.childrenWidget->title(), QStringLiteral("Children (3/3 finished)"));
}

TEST_F(TaskRow, NamesAndStatusLinesThatLookLikeMarkupReadLiterallyInTheTips)
{
    Made const made = make_task("<b>x</b>");
    MiniTask row(made.gui, nullptr);
    EXPECT_EQ(shown_tip(row.nameLabel->toolTip()), QStringLiteral("<b>x</b>"));
    // The ampersand has a meaning in HTML as the angle brackets do, so the status text checks that
    // all three survive.
    set_status(made.engine, "checking <a> & <b>");
    EXPECT_EQ(shown_tip(row.statusLabel->toolTip()), QStringLiteral("checking <a> & <b>"));
}

TEST(TaskSeparator, IsAHorizontalLineOfWidthOneInTheHighlightColour)
{
    QWidget parent;
    QFrame* const line = MiniTask::task_separator(&parent);
    // The line belongs to the given parent and is destroyed with it, which is why the test does
    // not delete it.
    EXPECT_EQ(line->parent(), &parent);
    EXPECT_EQ(line->frameShape(), QFrame::HLine);
    EXPECT_EQ(line->lineWidth(), 1);
    // A palette holds a colour for each group. A line coloured for the active group alone could
    // change its look when the window loses the focus or is disabled.
    for (QPalette::ColorGroup const group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(line->palette().color(group, QPalette::WindowText), Theme::instance()->highlight_color());
}

} // namespace
} // namespace Corvane::GUI
