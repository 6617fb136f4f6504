#pragma once

// The real GUI task monitor for one test, fed by engine tasks that worker threads make, update and finish,
// as the engine's checks do.

#include <string>
#include <vector>

#include <QSharedPointer>

#include <gtest/gtest.h>

#include "core/task.h"

namespace Corvane {
class Task;
} // namespace Corvane

namespace Corvane::GUI {
class TaskMonitor;
} // namespace Corvane::GUI

namespace Corvane::GUI::Testing {

// Installs a GUI task monitor as the engine's shared monitor before the test's widgets connect to it, and
// a silent one afterwards. Every engine task made here that is still running at the end is finished then,
// so none is left behind.
class GUITasks : public ::testing::Test {
protected:
    GUITasks();
    ~GUITasks() override;

    // A new engine task, made on a worker thread, and its GUI task once the monitor has handled it.
    struct Made {
        Corvane::Task* engine;
        QSharedPointer<Task> gui;
    };
    Made make_task(std::string const& name, Corvane::Task* parent = nullptr, bool determinate = true);
    // On a worker thread; then the monitor's reports are handled.
    void set_status(Corvane::Task* task, std::string const& status);
    void set_progress(Corvane::Task* task, double progress);
    void finish(Corvane::Task* task, bool cancelled = false);

    TaskMonitor* monitor;

private:
    std::vector<Corvane::Task*> running_;
};

} // namespace Corvane::GUI::Testing
