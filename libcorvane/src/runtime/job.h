#pragma once

#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "runtime/atomic_reference_counted.h"

namespace Corvane::ParallelExecution {

class JobScheduler;

// One unit of work for a JobScheduler. It runs once, after every job in its
// dependencies has finished; the concrete job fills the dependencies before the
// job is added, and keeps them alive.
class Job : public AtomicReferenceCounted {
public:
    ~Job() override = default;

    // Does the work. May throw CancelledException and nothing else.
    virtual void execute() = 0;

    JobScheduler* scheduler() const { return scheduler_; }
    void set_scheduler(JobScheduler& scheduler) { scheduler_ = &scheduler; }
    std::vector<boost::intrusive_ptr<Job>> const& dependencies() const { return dependencies_; }

    // Waits on the scheduler the job was added to; throws CancelledException
    // when the work was cancelled.
    void wait_for_completion();

protected:
    void add_dependency(boost::intrusive_ptr<Job> dependency) { dependencies_.push_back(std::move(dependency)); }

private:
    std::vector<boost::intrusive_ptr<Job>> dependencies_;
    JobScheduler* scheduler_ = nullptr;
};

// A job that calls a callable and keeps what it returns, for the creator to read
// once the job has completed.
template <typename Function, typename Result>
class FunctionJob : public Job {
public:
    explicit FunctionJob(Function function) : function_(std::move(function)) {}

    void execute() override { result_ = function_(); }
    Result const& result() const { return result_; }

private:
    Function function_;
    Result result_{};
};

} // namespace Corvane::ParallelExecution
