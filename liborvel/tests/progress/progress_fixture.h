#pragma once

// Engine tasks made by hand, with the ids the proxy monitor gave them.

#include <string>

#include "../support/orvel_test_support.h"
#include "api/progress.h"
#include "runtime/task.h"

namespace Orvel::Testing {

// Makes and finishes engine tasks as the engine's own work does, and names
// each id "#k" when it is the k-th id given after this object was made (so
// that a scenario reads the same whatever ran before it). Make it while no
// reporter is active: it makes one task of its own to learn where ids stand.
class Tasks {
public:
    Tasks()
    {
        Corvane::Task* probe = make("probe");
        first_ = ProxyTaskMonitor::instance().task_id(probe) + 1;
        finish(probe);
    }

    static Corvane::Task* make(std::string const& name, Corvane::Task* parent = nullptr)
    {
        return new Corvane::Task(name, parent, false);
    }
    static void finish(Corvane::Task* task) { task->mark_as_finished(false); }

    std::string name(TaskId id) const
    {
        if (id == ProgressReporter::INVALID_TASK)
            return "0";
        return "#" + std::to_string(id - first_ + 1);
    }
    RecordingReporter::IdName namer() const
    {
        return [this](TaskId id) { return name(id); };
    }

private:
    TaskId first_ = 0;
};

} // namespace Orvel::Testing
