/*
 * Runs jobs in dependency order on worker threads. add_job counts a job's unfinished dependencies
 * and queues it at zero; a worker takes it from ready_ and execute_job runs it, then lowers the
 * count of its dependants and queues those that reach zero. An exception instead fails the job and
 * everything that depends on it. mutex_ guards the queue, the table and the counters, and is not
 * held while a job executes.
 */
#include "runtime/job_scheduler.h"

namespace Corvane::ParallelExecution {

void Job::wait_for_completion()
{
    // Holds a reference for the length of the wait. The job must have been added already, since
    // scheduler_ is null until then.
    boost::intrusive_ptr<Job> self(this);
    scheduler_->wait_for_completion(self);
}

JobScheduler::JobScheduler(unsigned int thread_count, Canceller* canceller) : canceller_(canceller)
{
    workers_.reserve(thread_count);
    try {
        for (unsigned int i = 0; i < thread_count; ++i) {
            workers_.emplace_back([this] { worker_loop(); });
            // The set is complete before the constructor returns and so before a job can be added;
            // wait_for_completion therefore reads it without the lock.
            worker_ids_.insert(workers_.back().get_id());
        }
    } catch (...) {
        // A thread that cannot start leaves none of its fellows joinable behind.
        stop_workers();
        throw;
    }
}

JobScheduler::~JobScheduler()
{
    stop_workers();
    // The workers are joined by now, so nothing else touches the queue or the table while the jobs
    // are released.
    ready_.clear();
    table_.clear();
}

void JobScheduler::stop_workers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a worker cannot test its condition, miss the change and then
        // sleep through the notification.
        stopping_ = true;
    }
    work_condition_.notify_all();
    completion_condition_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable())
            worker.join();
}

void JobScheduler::add_job(boost::intrusive_ptr<Job> const& job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The reference survives the insertions below, because unordered_map does not move its
    // elements when it grows. Entries stay until the destructor: later calls still see how a job
    // ended, and the reference kept in the entry prevents a new job from reusing its address as
    // key.
    JobStatus& status = table_[job.get()];
    // A status made earlier for a dependant keeps the dependants it collected.
    status.job = job;
    status.done = false;
    status.failed = false;
    status.failure = nullptr;
    status.pending = 0;
    bool dependency_failed = false;
    std::exception_ptr dependency_failure;
    for (boost::intrusive_ptr<Job> const& dependency : job->dependencies()) {
        // A dependency not added yet gets an entry here that is not done, so it counts as pending.
        // With one finished and one unknown dependency, pending ends at 1.
        JobStatus& dependency_status = table_[dependency.get()];
        dependency_status.dependants.push_back(job);
        if (dependency_status.failed) {
            dependency_failed = true;
            if (dependency_status.failure)
                dependency_failure = dependency_status.failure;
        } else if (!dependency_status.done)
            ++status.pending;
    }
    // Counted before mark_failed below, which takes a failing job off again.
    ++outstanding_;
    job->set_scheduler(*this);
    if (dependency_failed)
        mark_failed(job.get(), dependency_failure); // dependants added earlier may have waiters
    else if (status.pending == 0)
        queue(job);
    else
        return;
    // Workers that wait inside a job sleep on the completion condition and run
    // ready jobs themselves; when every worker waits so, only they can.
    lock.unlock();
    completion_condition_.notify_all();
}

void JobScheduler::add_observer(Observer& observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.push_back(&observer);
}

// The caller holds mutex_.
void JobScheduler::queue(boost::intrusive_ptr<Job> const& job)
{
    ready_.push_back(job);
    work_condition_.notify_one();
}

// The caller holds mutex_.
void JobScheduler::mark_failed(Job* job, std::exception_ptr const& failure)
{
    // A failed job's dependants can never become ready: they fail with it. Each
    // leaves the outstanding count as it fails, without counting as completed.
    std::vector<Job*> failing{job};
    while (!failing.empty()) {
        JobStatus& status = table_[failing.back()];
        failing.pop_back();
        // A job reachable along two paths can be listed twice; the second visit must not lower the
        // count again.
        if (status.failed)
            continue;
        status.failed = true;
        status.failure = failure;
        --outstanding_;
        for (boost::intrusive_ptr<Job> const& dependant : status.dependants)
            if (!table_[dependant.get()].failed)
                failing.push_back(dependant.get());
    }
}

void JobScheduler::wake_everybody()
{
    work_condition_.notify_all();
    completion_condition_.notify_all();
}

void JobScheduler::worker_loop()
{
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        work_condition_.wait(lock, [this] { return is_cancelled() || stopping_ || !ready_.empty(); });
        if (is_cancelled()) {
            lock.unlock();
            // Other threads may be asleep on either condition and have to look at the cancellation
            // themselves.
            wake_everybody();
            return;
        }
        if (stopping_ || ready_.empty())
            return;
        boost::intrusive_ptr<Job> job = std::move(ready_.front());
        ready_.pop_front();
        // Unlocked before the job runs, since the job may itself add jobs or wait for them.
        lock.unlock();
        execute_job(job);
    }
}

void JobScheduler::execute_job(boost::intrusive_ptr<Job> const& job)
{
    try {
        job->execute();
    } catch (CancelledException const&) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mark_failed(job.get());
        }
        wake_everybody();
        return;
    } catch (...) {
        // Leaving a worker thread with it would end the process: its waiters get it.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mark_failed(job.get(), std::current_exception());
        }
        wake_everybody();
        return;
    }

    {
        std::lock_guard<std::mutex> lock(mutex_);
        JobStatus& status = table_[job.get()];
        // Marking the job done and visiting its dependants happen under one lock, so a concurrent
        // add_job either sees it done or has its job in this list.
        status.done = true;
        for (boost::intrusive_ptr<Job> const& dependant : status.dependants) {
            JobStatus& dependant_status = table_[dependant.get()];
            // A job with two dependencies goes from 2 to 1 to 0 and is queued by the later one. A
            // dependency listed twice was counted twice and is lowered twice.
            if (--dependant_status.pending == 0 && !dependant_status.failed)
                queue(dependant);
        }
        ++completed_;
        --outstanding_;
        for (Observer* observer : observers_)
            observer->job_scheduler_progress_updated(completed_, outstanding_);
    }
    completion_condition_.notify_all();
}

void JobScheduler::wait_for_completion(boost::intrusive_ptr<Job> const& job)
{
    bool const is_worker = worker_ids_.count(std::this_thread::get_id()) != 0;
    std::unique_lock<std::mutex> lock(mutex_);
    bool failed = false;
    std::exception_ptr failure;
    for (;;) {
        if (is_cancelled() || stopping_)
            break;
        // find adds no entry, so a job the table does not know yet is simply waited for.
        auto found = table_.find(job.get());
        if (found != table_.end() && (found->second.done || found->second.failed)) {
            failed = found->second.failed;
            failure = found->second.failure;
            break;
        }
        // With a single worker, a job that adds another and waits for it runs that other job right
        // here; sleeping instead would block both forever.
        if (is_worker && !ready_.empty()) {
            boost::intrusive_ptr<Job> next = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            execute_job(next);
            next.reset();
            lock.lock();
            continue;
        }
        completion_condition_.wait(lock);
    }
    if (is_cancelled() || failed) {
        lock.unlock();
        wake_everybody();
        // Null when the job was abandoned with CancelledException or when cancellation ended the
        // loop first.
        if (failure)
            std::rethrow_exception(failure);
        throw CancelledException();
    }
}

} // namespace Corvane::ParallelExecution
