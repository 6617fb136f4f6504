#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>

#include "runtime/cancellation.h"
#include "runtime/job.h"

namespace Corvane::ParallelExecution {

// Runs a graph of dependent jobs on a fixed pool of worker threads. A worker
// that waits for a job runs queued jobs itself meanwhile, so nested waiting
// cannot starve the pool. Cancelling the canceller stops the whole pool for good.
class JobScheduler : private boost::noncopyable {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        // Called after every finished job, under the scheduler's lock: an
        // observer must not call back into the scheduler.
        virtual void job_scheduler_progress_updated(unsigned int completed, unsigned int outstanding) = 0;
    };

    JobScheduler(unsigned int thread_count, Canceller* canceller);
    // Lets running jobs finish and joins the workers; queued jobs never run.
    ~JobScheduler();

    // Each job is added once; its dependencies may be added before or after it,
    // but all to this scheduler.
    void add_job(boost::intrusive_ptr<Job> const& job);
    void add_observer(Observer& observer);
    // Returns once the job has finished. Throws CancelledException when the
    // canceller is cancelled, or when the job, or a job it depends on, was
    // abandoned with CancelledException; when one of them failed with another
    // exception (running out of memory), throws that exception.
    void wait_for_completion(boost::intrusive_ptr<Job> const& job);
    void execute_job(boost::intrusive_ptr<Job> const& job);

private:
    struct JobStatus {
        boost::intrusive_ptr<Job> job;
        bool done = false;
        // Abandoned with an exception, directly or through a dependency: it
        // never runs (again) and its waiters throw.
        bool failed = false;
        // The exception other than CancelledException it was abandoned with, if any.
        std::exception_ptr failure;
        std::uint32_t pending = 0;
        std::vector<boost::intrusive_ptr<Job>> dependants;
    };

    void worker_loop();
    // Sets stopping, wakes everybody and joins every worker that was started.
    void stop_workers();
    bool is_cancelled() const { return canceller_ != nullptr && canceller_->cancelled(); }
    void queue(boost::intrusive_ptr<Job> const& job);
    void mark_failed(Job* job, std::exception_ptr const& failure = nullptr);
    void wake_everybody();

    Canceller* canceller_;
    std::vector<std::thread> workers_;
    std::unordered_set<std::thread::id> worker_ids_;
    std::mutex mutex_;
    bool stopping_ = false;
    unsigned int outstanding_ = 0;
    unsigned int completed_ = 0;
    std::condition_variable completion_condition_;
    std::condition_variable work_condition_;
    std::deque<boost::intrusive_ptr<Job>> ready_;
    std::vector<Observer*> observers_;
    std::unordered_map<Job*, JobStatus> table_;
};

} // namespace Corvane::ParallelExecution
