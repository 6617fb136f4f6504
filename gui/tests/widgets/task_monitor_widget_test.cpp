// The task panel: one row per top-level task with separators between rows, child rows in their parents'
// sections, the view following new rows, and showTask unfolding the way to a task and scrolling to it.
#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "core/task.h"
#include "event_loop.h"
#include "gui/widgets/mini_task.h"
#include "gui/widgets/task_monitor_widget.h"
#include "pictures.h"
#include "task_fixtures.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// A panel made after the monitor, as the main window makes it, small enough to scroll.
class TaskPanel : public GUITasks {
protected:
    TaskPanel()
    {
        panel = std::make_unique<TaskMonitorWidget>();
        panel->resize(320, 160);
        // Only direct children count, so that a layout inside a nested widget is not taken for the
        // one that holds the rows.
        layout = panel->widget()->findChild<QVBoxLayout*>(QString(), Qt::FindDirectChildrenOnly);
        if (layout == nullptr)
            layout = qobject_cast<QVBoxLayout*>(panel->widget()->layout());
    }

    // The panel's own rows and separators in layout order: 'r' for a row, '-' for a separator.
    std::string panel_layout() const
    {
        std::string shape;
        // Whatever is not a MiniTask reads as a separator, even an item without a widget, because
        // the cast of null gives null. Three tasks would read "r-r-r".
        for (int i = 0; i < layout->count(); ++i)
            shape += qobject_cast<MiniTask*>(layout->itemAt(i)->widget()) != nullptr ? 'r' : '-';
        return shape;
    }

    // The search is recursive, so rows nested in other rows' sections are found too. Null means
    // that no row shows the task.
    MiniTask* row_of(QSharedPointer<Task> const& task) const
    {
        for (MiniTask* const row : panel->findChildren<MiniTask*>()) {
            if (row->task() == task)
                return row;
        }
        return nullptr;
    }

    // Where the row is in the viewport.
    QRect in_viewport(QWidget const& row) const
    {
        return QRect(row.mapTo(panel->viewport(), QPoint(0, 0)), row.size());
    }

    bool at_bottom() const
    {
        // A maximum of 0 means that there is nothing to scroll. Without that test a panel whose
        // rows all fit would count as being at the bottom.
        QScrollBar const* const bar = panel->verticalScrollBar();
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    }

    // Destroyed before the base class destructor runs, so the panel is gone when the remaining
    // tasks are finished and the monitor is replaced.
    std::unique_ptr<TaskMonitorWidget> panel;
    // Belongs to the panel made in the constructor and is valid only while that panel lives.
    QVBoxLayout* layout = nullptr;
};

TEST_F(TaskPanel, TopLevelTasksGetRowsWithSeparatorsBetweenAndTheViewFollowsThem)
{
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(show_active(*panel));
    Made const first = make_task("Checking P [T= Q");
    EXPECT_EQ(panel_layout(), "r");
    std::vector<Made> more;
    for (int i = 0; i < 5; ++i)
        more.push_back(make_task("Checking R" + std::to_string(i) + " [F= S"));
    // Six rows need five separators: none stands before the first row or after the last.
    EXPECT_EQ(panel_layout(), "r-r-r-r-r-r");
    // The scroll range changes only when the layout has been worked out, so the position is waited
    // for instead of being read at once.
    EXPECT_TRUE(handle_events_until([&] { return at_bottom(); }, 5000));
    MiniTask const* const last = row_of(more.back().gui);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(handle_events_until([&] { return panel->viewport()->rect().contains(in_viewport(*last)); }, 5000));

    // Finished rows stay.
    finish(first.engine);
    EXPECT_EQ(panel_layout(), "r-r-r-r-r-r");
    ASSERT_NE(row_of(first.gui), nullptr);
    EXPECT_EQ(row_of(first.gui)->progressPulser->status(), CircularProgressIndicator::Succeeded);
}

TEST_F(TaskPanel, ChildTasksGetRowsInTheirParentsExpandedSection)
{
    Made const parent = make_task("Checking P [FD= Q");
    Made const child = make_task("Compiling P", parent.engine);
    // The child adds neither a row nor a separator at the top level, so the layout still reads as
    // one row.
    EXPECT_EQ(panel_layout(), "r");
    MiniTask* const parent_row = row_of(parent.gui);
    MiniTask* const child_row = row_of(child.gui);
    ASSERT_NE(parent_row, nullptr);
    ASSERT_NE(child_row, nullptr);
    EXPECT_EQ(child_row->parentWidget(), parent_row->childrenWidget);
    EXPECT_TRUE(parent_row->childrenWidget->expanded());
    // The title counts finished children against all children, so finishing the only child turns
    // 0/1 into 1/1.
    EXPECT_EQ(parent_row->childrenWidget->title(), QStringLiteral("Children (0/1 finished)"));
    finish(child.engine);
    EXPECT_EQ(parent_row->childrenWidget->title(), QStringLiteral("Children (1/1 finished)"));
}

TEST_F(TaskPanel, ShowTaskUnfoldsTheWayToADeepTaskAndScrollsItIntoView)
{
    ASSERT_TRUE(show_active(*panel));
    Made const top = make_task("Checking P [F= Q");
    Made const child = make_task("Compiling Q", top.engine);
    Made const grandchild = make_task("Normalising Q", child.engine);
    set_status(grandchild.engine, "Normalised 120 of 300 states");
    std::vector<Made> later;
    // Eight more rows push the first tree out of the small viewport, so showTask has to scroll
    // back up as well as unfold.
    for (int i = 0; i < 8; ++i)
        later.push_back(make_task("Checking R" + std::to_string(i) + " [T= S"));
    finish(later[2].engine);
    finish(later[5].engine, true);
    // The view must have settled at the bottom first; a late scroll to the newest row could
    // otherwise undo what showTask does.
    ASSERT_TRUE(handle_events_until([&] { return at_bottom(); }, 5000));

    MiniTask* const child_row = row_of(child.gui);
    MiniTask* const grandchild_row = row_of(grandchild.gui);
    ASSERT_NE(grandchild_row, nullptr);
    // A section below the top level starts folded, unlike that of a top-level row, so the
    // grandchild's row exists but is hidden.
    EXPECT_FALSE(child_row->childrenWidget->expanded());
    EXPECT_FALSE(grandchild_row->isVisible());

    panel->showTask(grandchild.gui);
    EXPECT_TRUE(row_of(top.gui)->childrenWidget->expanded());
    EXPECT_TRUE(child_row->childrenWidget->expanded());
    EXPECT_TRUE(grandchild_row->isVisible());
    // Lets pending layout and scroll events run before the row's position is measured.
    QApplication::processEvents();
    QRect const where = in_viewport(*grandchild_row);
    // The row has to keep 50 pixels from both edges. In a viewport 160 pixels high it would have
    // to lie between 50 and 110, so being barely visible is not enough.
    EXPECT_GE(where.top(), 50) << where.top();
    EXPECT_LE(where.bottom(), panel->viewport()->height() - 50) << where.bottom();

    // The whole tree for the picture.
    panel->resize(420, 520);
    // A maximum of 0 says that the whole tree fits, so the picture cuts nothing off.
    ASSERT_TRUE(handle_events_until([&] { return panel->verticalScrollBar()->maximum() == 0; }, 5000));
    save_picture(*panel, task_displays_issue, QStringLiteral("task_tree"));
}

TEST_F(TaskPanel, ShowTaskForATaskWithoutARowOnlyShowsThePanel)
{
    Made const top = make_task("Checking P [F= Q");
    Made const child = make_task("Compiling Q", top.engine);
    // A task made before the panel existed.
    TaskMonitorWidget const* const earlier = panel.release();
    // Built after both tasks were reported, so it has no row for either. The earlier panel is
    // deleted only afterwards, so the two cannot share an address.
    panel = std::make_unique<TaskMonitorWidget>();
    delete earlier;
    // Makes sure that it is showTask that brings the panel up.
    ASSERT_TRUE(panel->isHidden());
    panel->showTask(child.gui);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->findChildren<MiniTask*>().isEmpty());
}

} // namespace
} // namespace Corvane::GUI
