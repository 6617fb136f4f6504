/*
 * Makes and changes engine tasks on short-lived worker threads, then delivers the events queued
 * for the test thread, so the GUI side is up to date when a helper returns. The thread is joined
 * before the events are sent, and the tests rely on that order. The list of running tasks links
 * creation and finishing to the destructor, which finishes the rest in reverse order of creation.
 */
#include "task_fixtures.h"

#include <algorithm>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QSignalSpy>

#include "core/task_monitor.h"
#include "runtime/task.h"

namespace Corvane::GUI::Testing {

namespace {

// The join makes the call synchronous, so the work may capture the caller's locals by reference.
void on_worker(std::function<void()> const& work)
{
    std::thread(work).join();
}

} // namespace

GUITasks::GUITasks() : monitor(new TaskMonitor)
{
    Corvane::TaskMonitor::set_shared_task_monitor(monitor);
}

GUITasks::~GUITasks()
{
    // Children first, as the engine finishes them.
    for (auto task = running_.rbegin(); task != running_.rend(); ++task)
        on_worker([&] { (*task)->mark_as_finished(true); });
    QCoreApplication::sendPostedEvents();
    Corvane::TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor);
}

GUITasks::Made GUITasks::make_task(std::string const& name, Corvane::Task* parent, bool determinate)
{
    // Must exist before the task is made, because a spy records only later signals.
    QSignalSpy created(monitor, &TaskMonitor::task_created);
    Corvane::Task* engine = nullptr;
    on_worker([&] { engine = new Corvane::Task(name, parent, determinate); });
    running_.push_back(engine);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(created.count(), 1) << name;
    if (created.count() != 1)
        return {engine, {}};
    return {engine, created.takeFirst().at(0).value<QSharedPointer<Task>>()};
}

void GUITasks::set_status(Corvane::Task* task, std::string const& status)
{
    on_worker([&] { task->set_status_line(status); });
    QCoreApplication::sendPostedEvents();
}

void GUITasks::set_progress(Corvane::Task* task, double progress)
{
    on_worker([&] { task->set_progress(progress); });
    QCoreApplication::sendPostedEvents();
}

void GUITasks::finish(Corvane::Task* task, bool cancelled)
{
    // Off the list first, so the destructor does not finish it twice.
    running_.erase(std::remove(running_.begin(), running_.end(), task), running_.end());
    on_worker([&] { task->mark_as_finished(cancelled); });
    QCoreApplication::sendPostedEvents();
}

} // namespace Corvane::GUI::Testing
