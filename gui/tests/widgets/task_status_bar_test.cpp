// The task status bar: the running-task counter, the Started, Finished and Blocked-by messages with their
// links, the message following the displayed task's status line, and names and status lines shown
// literally.
#include <QLabel>
#include <QSignalSpy>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "core/task.h"
#include "event_loop.h"
#include "gui/widgets/task_status_bar.h"
#include "pictures.h"
#include "task_fixtures.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// A status bar made after the monitor, as the main window makes it.
class StatusBar : public GUITasks {
protected:
    StatusBar()
    {
        bar = std::make_unique<TaskStatusBar>();
        for (QLabel* label : bar->findChildren<QLabel*>())
            (label->textFormat() == Qt::RichText ? message : counter) = label;
    }

    // What the message shows, markup taken away.
    QString shown_message() const
    {
        QTextDocument document;
        document.setHtml(message->text());
        return document.toPlainText();
    }

    // Waits for the two quiet seconds after the last task event.
    bool quiet_until(QString const& shown)
    {
        return handle_events_until([&] { return shown_message() == shown; }, 6000);
    }

    std::unique_ptr<TaskStatusBar> bar;
    QLabel* message = nullptr;
    QLabel* counter = nullptr;
};

TEST_F(StatusBar, TheCounterCountsRunningTasksFromTheFirstTaskEventOn)
{
    ASSERT_NE(message, nullptr);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->text(), QString());
    Made const first = make_task("Checking P [T= Q");
    EXPECT_EQ(counter->text(), QStringLiteral("1 task running"));
    Made const second = make_task("Compiling", first.engine);
    EXPECT_EQ(counter->text(), QStringLiteral("2 tasks running"));
    finish(second.engine);
    EXPECT_EQ(counter->text(), QStringLiteral("1 task running"));
    finish(first.engine);
    EXPECT_EQ(counter->text(), QStringLiteral("No tasks running"));
}

TEST_F(StatusBar, StartedAndFinishedMessagesLinkOnlyARunningTask)
{
    QSignalSpy shown(bar.get(), SIGNAL(show_task(QSharedPointer<Task>)));
    Made const made = make_task("Checking P [T= Q");
    EXPECT_EQ(message->text(), QStringLiteral("Started: <a href=\"open_task\">Checking P [T= Q</a> (Started)"));
    QMetaObject::invokeMethod(message, "linkActivated", Q_ARG(QString, QStringLiteral("open_task")));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).value<QSharedPointer<Task>>(), made.gui);

    // The message follows the displayed task's status line at once.
    set_status(made.engine, "Ply 4");
    EXPECT_EQ(message->text(), QStringLiteral("Started: <a href=\"open_task\">Checking P [T= Q</a> (Ply 4)"));

    finish(made.engine);
    EXPECT_EQ(message->text(), QStringLiteral("Finished: Checking P [T= Q"));
    QMetaObject::invokeMethod(message, "linkActivated", Q_ARG(QString, QStringLiteral("open_task")));
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(StatusBar, AfterTwoQuietSecondsTheMessageNamesTheTaskEverythingWaitsFor)
{
    Made const parent = make_task("Checking P [F= Q");
    Made const child = make_task("Compiling Q", parent.engine);
    set_status(child.engine, "Compiling <a> & <b>");
    EXPECT_TRUE(quiet_until(QStringLiteral("Blocked by: Compiling Q (Compiling <a> & <b>)")))
        << shown_message().toStdString();
    bar->resize(640, 26);
    ASSERT_TRUE(show_active(*bar));
    EXPECT_TRUE(handle_events_until([&] { return message->width() >= message->sizeHint().width(); }, 5000));
    save_picture(*bar, task_displays_issue, QStringLiteral("status_bar_blocked_by"));

    QSignalSpy shown(bar.get(), SIGNAL(show_task(QSharedPointer<Task>)));
    QMetaObject::invokeMethod(message, "linkActivated", Q_ARG(QString, QStringLiteral("open_task")));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).value<QSharedPointer<Task>>(), child.gui);

    finish(child.engine);
    EXPECT_EQ(shown_message(), QStringLiteral("Finished: Compiling Q"));
    EXPECT_TRUE(quiet_until(QStringLiteral("Blocked by: Checking P [F= Q (Started)"))) << shown_message().toStdString();

    finish(parent.engine);
    EXPECT_TRUE(handle_events_until([&] { return message->text().isEmpty(); }, 6000)) << message->text().toStdString();
}

// Names and status lines hold script text, such as a sequence <a>.
TEST_F(StatusBar, NamesAndStatusLinesReadLiterallyInAllThreeMessages)
{
    Made const made = make_task("check <a> & P");
    set_status(made.engine, "checking <a> & <b>");
    EXPECT_EQ(shown_message(), QStringLiteral("Started: check <a> & P (checking <a> & <b>)"));
    EXPECT_TRUE(quiet_until(QStringLiteral("Blocked by: check <a> & P (checking <a> & <b>)")))
        << shown_message().toStdString();
    finish(made.engine);
    EXPECT_EQ(shown_message(), QStringLiteral("Finished: check <a> & P"));
}

} // namespace
} // namespace Corvane::GUI
