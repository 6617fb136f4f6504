#pragma once

// Turns the progress of a compilation's job scheduler into the progress and
// status line of the compilation's "Constructing machines" task.

#include "runtime/job_scheduler.h"

namespace Corvane {
class Task;
}

namespace Corvane::ProcessCompiler {

// Made by Compiler::run and registered with its scheduler, which it must
// outlive; the task is not owned. The scheduler calls it from its worker
// threads, one call at a time (under the scheduler's lock).
class TaskObserver : public ParallelExecution::JobScheduler::Observer {
public:
    explicit TaskObserver(Task* task) : task_(task) {}

    // Progress is the share of jobs completed; the status line counts them as integers.
    void job_scheduler_progress_updated(unsigned int completed, unsigned int outstanding) override;

private:
    Task* task_;
};

} // namespace Corvane::ProcessCompiler
