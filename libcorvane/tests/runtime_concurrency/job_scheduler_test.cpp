/*
 * Tests a pool of worker threads that runs jobs once their dependencies have finished. Jobs are
 * created with their dependencies, added to a scheduler in any order, and then waited for through
 * the scheduler or the job itself. A worker that waits inside a job runs other jobs meanwhile, and
 * failures and cancellations reach waiters as exceptions. Latches fix the moments that matter, so
 * the expected orders do not hang on timing.
 */
#include "runtime/job_scheduler.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <functional>
#include <latch>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Corvane::CancelledException;
using Corvane::Canceller;
using Corvane::ParallelExecution::FunctionJob;
using Corvane::ParallelExecution::Job;
using Corvane::ParallelExecution::JobScheduler;
using JobPtr = boost::intrusive_ptr<Job>;

// Runs a given function as a job. Dependencies are registered in the constructor, so they are in
// place before the job can be added to a scheduler.
struct LambdaJob : Job {
    explicit LambdaJob(std::function<void()> body, std::vector<JobPtr> const& dependencies = {}) : body(std::move(body))
    {
        for (JobPtr const& dependency : dependencies)
            add_dependency(dependency);
    }
    void execute() override { body(); }
    std::function<void()> body;
};

// Returns the job already held by a counted pointer, so tests can keep it, pass it as a dependency
// or drop it after adding it.
JobPtr job(std::function<void()> body, std::vector<JobPtr> const& dependencies = {})
{
    return JobPtr(new LambdaJob(std::move(body), dependencies));
}

// Records the order in which jobs ran.
struct Log {
    void add(int entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(entry);
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<int> get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
    std::mutex mutex;
    std::vector<int> entries;
};

// Keeps the progress reports as pairs of completed and outstanding jobs. The vector has no lock,
// so tests read it after waiting for the jobs concerned.
struct RecordingObserver : JobScheduler::Observer {
    void job_scheduler_progress_updated(unsigned int completed, unsigned int outstanding) override
    {
        steps.emplace_back(completed, outstanding);
    }
    std::vector<std::pair<unsigned int, unsigned int>> steps;
};

// With one worker, the inner job can run only on the thread that is already inside the outer one.
// A worker that merely blocked while waiting would hang here.
TEST(JobScheduler, WaitingWorkerRunsTheQueuedJobItself)
{
    JobScheduler scheduler(1, nullptr);
    std::latch second_added(1);
    std::thread::id outer_thread, inner_thread;
    Log log;
    JobPtr inner = job([&] {
        inner_thread = std::this_thread::get_id();
        log.add(2);
    });
    JobPtr outer = job([&] {
        outer_thread = std::this_thread::get_id();
        // Holds the outer job until the inner one is queued, so that the wait finds a job it can
        // run.
        second_added.wait();
        inner->wait_for_completion();
        log.add(1);
    });
    scheduler.add_job(outer);
    scheduler.add_job(inner);
    second_added.count_down();
    scheduler.wait_for_completion(outer);
    EXPECT_EQ(inner_thread, outer_thread);
    EXPECT_EQ(log.get(), (std::vector<int>{2, 1}));
}

TEST(JobScheduler, WaitingWorkerRunsADependencyAddedWhileItWaits)
{
    // The only worker waits inside a job for a job whose dependency is added
    // afterwards by another thread: it must wake up and run both itself.
    JobScheduler scheduler(1, nullptr);
    std::latch waiting(1);
    Log log;
    JobPtr dependency = job([&] { log.add(1); });
    JobPtr awaited = job([&] { log.add(2); }, {dependency});
    JobPtr outer = job([&] {
        // The count comes just before the wait, so the dependency may be added shortly before or
        // after the worker goes to sleep. The expected order is the same in both cases.
        waiting.count_down();
        awaited->wait_for_completion();
        log.add(3);
    });
    // This job is not ready yet because its dependency has not been added, so the worker takes the
    // outer job.
    scheduler.add_job(awaited);
    scheduler.add_job(outer);
    waiting.wait();
    scheduler.add_job(dependency);
    scheduler.wait_for_completion(outer);
    EXPECT_EQ(log.get(), (std::vector<int>{1, 2, 3}));
}

TEST(JobScheduler, ObserversSeeEveryStepOfAChain)
{
    Canceller canceller;
    JobScheduler scheduler(3, &canceller);
    RecordingObserver observer;
    scheduler.add_observer(observer);
    Log log;
    std::vector<JobPtr> chain;
    // Each job depends on the one before it, so even three workers have to run the chain one job
    // at a time.
    for (int i = 0; i < 6; ++i)
        chain.push_back(job([&log, i] { log.add(i); }, i == 0 ? std::vector<JobPtr>{} : std::vector{chain.back()}));
    // Dependants first: nothing is ready until the head of the chain is added.
    for (int i = 5; i >= 0; --i)
        scheduler.add_job(chain[i]);
    scheduler.wait_for_completion(chain.back());
    EXPECT_EQ(log.get(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    std::vector<std::pair<unsigned int, unsigned int>> expected;
    // All six jobs are added before the first can run, so the reports go from (1, 5) to (6, 0).
    for (unsigned int i = 1; i <= 6; ++i)
        expected.emplace_back(i, 6 - i);
    // The steps are read right after the wait, which requires the last report to be made before
    // the waiter is released.
    EXPECT_EQ(observer.steps, expected);
}

TEST(JobScheduler, DependantsBecomeReadyInTheOrderTheyWereAdded)
{
    JobScheduler scheduler(1, nullptr);
    Log log;
    std::latch root_may_run(1);
    JobPtr root = job([&] {
        // Keeps the root unfinished until the three dependants are registered, so that its
        // completion is what makes them ready.
        root_may_run.wait();
        log.add(0);
    });
    std::vector<JobPtr> dependants;
    for (int i = 1; i <= 3; ++i)
        dependants.push_back(job([&log, i] { log.add(i); }, {root}));
    scheduler.add_job(root);
    for (JobPtr const& dependant : dependants)
        scheduler.add_job(dependant);
    // Added after its dependency finished, a job is ready at once.
    root_may_run.count_down();
    scheduler.wait_for_completion(root);
    JobPtr late = job([&] { log.add(4); }, {root});
    // For 4 to come last in the log, the dependants must have been queued before the wait for the
    // root returned.
    scheduler.add_job(late);
    for (JobPtr const& dependant : dependants)
        scheduler.wait_for_completion(dependant);
    scheduler.wait_for_completion(late);
    EXPECT_EQ(log.get(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(JobScheduler, FunctionJobKeepsItsResult)
{
    JobScheduler scheduler(2, nullptr);
    auto compile = [] { return true; };
    // The pointer keeps the concrete job type, since result() is not reached through a plain Job
    // pointer.
    boost::intrusive_ptr<FunctionJob<decltype(compile), bool>> result(
        new FunctionJob<decltype(compile), bool>(compile));
    scheduler.add_job(result);
    scheduler.wait_for_completion(result);
    EXPECT_TRUE(result->result());
}

TEST(JobScheduler, WaitingThrowsAfterCancellationEvenForFinishedJobs)
{
    Canceller canceller;
    JobScheduler scheduler(2, &canceller);
    JobPtr done = job([] {});
    scheduler.add_job(done);
    scheduler.wait_for_completion(done);
    canceller.cancel();
    // The job has finished, yet cancellation takes precedence, whether the wait goes through the
    // scheduler or through the job.
    EXPECT_THROW(scheduler.wait_for_completion(done), CancelledException);
    EXPECT_THROW(done->wait_for_completion(), CancelledException);
}

TEST(JobScheduler, CancellationNoticedByARunningJobStopsEveryWaiter)
{
    Canceller canceller;
    JobScheduler scheduler(2, &canceller);
    std::latch running(1);
    std::atomic<bool> dependant_ran{false};
    JobPtr polling = job([&] {
        running.count_down();
        while (!canceller.cancelled())
            std::this_thread::yield();
        // The exception leaves the job body on a worker thread; the scheduler has to catch it
        // there, or the process would end.
        canceller.throw_if_cancelled();
    });
    JobPtr dependant = job([&] { dependant_ran = true; }, {polling});
    scheduler.add_job(polling);
    scheduler.add_job(dependant);
    std::atomic<bool> other_waiter_threw{false};
    std::thread other_waiter([&] {
        // The exception is caught inside the thread, because one that escapes a std::thread
        // function terminates the program.
        try {
            scheduler.wait_for_completion(dependant);
        } catch (CancelledException const&) {
            other_waiter_threw = true;
        }
    });
    // Cancelling after the job has started makes sure that a running job notices it, not one still
    // in the queue.
    running.wait();
    canceller.cancel();
    EXPECT_THROW(scheduler.wait_for_completion(dependant), CancelledException);
    other_waiter.join();
    EXPECT_TRUE(other_waiter_threw);
    EXPECT_FALSE(dependant_ran);
}

// A job that fails with anything else (running out of memory) does not end the process from its
// worker thread: its waiters, and those of the jobs that depend on it, get its exception; the pool
// goes on with other jobs.
TEST(JobScheduler, AJobsFailureReachesItsWaitersAndThoseOfItsDependants)
{
    JobScheduler scheduler(2, nullptr);
    std::atomic<int> dependants_ran{0};
    JobPtr failing = job([] { throw std::bad_alloc(); });
    JobPtr dependant = job([&] { ++dependants_ran; }, {failing});
    JobPtr grandchild = job([&] { ++dependants_ran; }, {dependant});
    // Adding the jobs from the far end means both dependants are registered when the failure
    // occurs, and it has to travel two steps to reach the grandchild.
    scheduler.add_job(grandchild);
    scheduler.add_job(dependant);
    scheduler.add_job(failing);
    EXPECT_THROW(scheduler.wait_for_completion(failing), std::bad_alloc);
    EXPECT_THROW(scheduler.wait_for_completion(grandchild), std::bad_alloc);
    // The dependency has already failed, so this job gets the same exception when it is added,
    // without running.
    JobPtr late = job([&] { ++dependants_ran; }, {failing});
    scheduler.add_job(late);
    EXPECT_THROW(scheduler.wait_for_completion(late), std::bad_alloc);
    EXPECT_EQ(dependants_ran, 0);
    JobPtr independent = job([&] { ++dependants_ran; });
    scheduler.add_job(independent);
    scheduler.wait_for_completion(independent);
    // The count of 1 comes from the independent job alone, which shows that a worker survived the
    // failure.
    EXPECT_EQ(dependants_ran, 1);
}

TEST(JobScheduler, JobAbandonedWithoutCancellationFailsItsWaitersAndDependants)
{
    Canceller canceller;
    JobScheduler scheduler(2, &canceller);
    RecordingObserver observer;
    scheduler.add_observer(observer);
    std::atomic<int> dependants_ran{0};
    // The body throws the cancellation exception although nobody cancelled the canceller, so this
    // affects the job and those depending on it, not the scheduler.
    JobPtr abandoned = job([] { throw CancelledException(); });
    JobPtr dependant = job([&] { ++dependants_ran; }, {abandoned});
    JobPtr grandchild = job([&] { ++dependants_ran; }, {dependant});
    scheduler.add_job(grandchild);
    scheduler.add_job(dependant);
    scheduler.add_job(abandoned);
    EXPECT_THROW(scheduler.wait_for_completion(abandoned), CancelledException);
    EXPECT_THROW(scheduler.wait_for_completion(grandchild), CancelledException);
    JobPtr late = job([&] { ++dependants_ran; }, {abandoned});
    scheduler.add_job(late);
    EXPECT_THROW(scheduler.wait_for_completion(late), CancelledException);
    EXPECT_EQ(dependants_ran, 0);
    // Abandoned jobs and their dependants do not count as completed, so no progress has been
    // reported so far.
    EXPECT_TRUE(observer.steps.empty());

    // A job added later that depends on the abandoned one fails at once, and so
    // does a dependant added before it that somebody is already waiting for.
    JobPtr middle = job([&] { ++dependants_ran; }, {abandoned});
    JobPtr top = job([&] { ++dependants_ran; }, {middle});
    // Its dependency has not been added yet, so this job stays pending and its waiter has
    // something to wait for.
    scheduler.add_job(top);
    std::latch waiting(1);
    std::atomic<bool> top_waiter_threw{false};
    std::thread top_waiter([&] {
        waiting.count_down();
        try {
            scheduler.wait_for_completion(top);
        } catch (CancelledException const&) {
            top_waiter_threw = true;
        }
    });
    waiting.wait();
    // The middle job fails as it is added, and that failure has to be passed on to the top job and
    // wake its waiter.
    scheduler.add_job(middle);
    top_waiter.join();
    EXPECT_TRUE(top_waiter_threw);
    EXPECT_EQ(dependants_ran, 0);

    // A job that waits on an abandoned one is abandoned in turn.
    JobPtr waits_inside = job([&] { abandoned->wait_for_completion(); });
    scheduler.add_job(waits_inside);
    EXPECT_THROW(scheduler.wait_for_completion(waits_inside), CancelledException);

    // The scheduler itself was not cancelled and runs other work.
    EXPECT_FALSE(canceller.cancelled());
    JobPtr unrelated = job([] {});
    scheduler.add_job(unrelated);
    EXPECT_NO_THROW(scheduler.wait_for_completion(unrelated));
}

// Destruction has to follow a fixed order: stop the scheduler, wake the waiters, then join the
// workers. Joining first would hang, because the running job is released only after a waiter has
// returned.
TEST(JobScheduler, DestroyingWithQueuedJobsNeverRunsThem)
{
    std::atomic<int> queued_ran{0};
    std::latch running(1), release(1);
    JobPtr blocking = job([&] {
        running.count_down();
        release.wait();
    });
    // A job that is not added cannot finish, so a wait for it can end only because the scheduler
    // stops.
    JobPtr never_added = job([] {});
    // Declared outside the block so that the thread can still be joined after the scheduler is
    // gone.
    std::thread releaser;
    {
        JobScheduler scheduler(1, nullptr);
        scheduler.add_job(blocking);
        // Once the only worker is inside the blocking job, the jobs added next have to stay in the
        // queue.
        running.wait();
        for (int i = 0; i < 3; ++i)
            scheduler.add_job(job([&] { ++queued_ran; }));
        // A waiter returns once the scheduler stops; only then is the running job let go.
        releaser = std::thread([&] {
            scheduler.wait_for_completion(never_added);
            release.count_down();
        });
    }
    releaser.join();
    EXPECT_EQ(queued_ran, 0);
}

TEST(JobScheduler, WithoutWorkersNothingRuns)
{
    std::atomic<int> ran{0};
    {
        // A scheduler without workers still accepts jobs, and its destructor must not wait for
        // them.
        JobScheduler scheduler(0, nullptr);
        scheduler.add_job(job([&] { ++ran; }));
    }
    EXPECT_EQ(ran, 0);
}

// Builds 8 levels of 12 jobs, where a job depends on two neighbours in the level before. Up to six
// jobs per level also wait for a leaf, twice the number of workers, so the pool gets through only
// if waiting workers run queued jobs themselves.
TEST(JobScheduler, NestedWaitsOverALayeredGraphRunEveryJobOnce)
{
    JobScheduler scheduler(3, nullptr);
    constexpr int width = 12, depth = 8;
    std::vector<std::atomic<int>> runs(width * depth);
    std::atomic<int> leaves_ran{0};
    std::vector<JobPtr> previous, all;
    for (int level = 0; level < depth; ++level) {
        std::vector<JobPtr> current;
        for (int i = 0; i < width; ++i) {
            std::vector<JobPtr> dependencies;
            // The index wraps around: job 11 depends on jobs 11 and 0 of the previous level.
            if (!previous.empty())
                dependencies = {previous[i], previous[(i + 1) % width]};
            // Odd jobs also wait, inside the job, for a leaf job that waits for nothing.
            JobPtr leaf;
            if (i % 2 == 1) {
                leaf = job([&leaves_ran] { ++leaves_ran; });
                all.push_back(leaf);
            }
            int const index = level * width + i;
            current.push_back(job(
                [&runs, index, leaf] {
                    if (leaf)
                        leaf->wait_for_completion();
                    ++runs[index];
                },
                dependencies));
        }
        all.insert(all.end(), current.begin(), current.end());
        previous = std::move(current);
    }
    for (JobPtr const& j : all)
        scheduler.add_job(j);
    // Waiting for the last level is enough, since its jobs together depend, level by level, on all
    // the earlier ones, and a leaf finishes before the job that waits for it.
    for (JobPtr const& j : previous)
        scheduler.wait_for_completion(j);
    for (std::atomic<int> const& count : runs)
        EXPECT_EQ(count, 1);
    // Half of the 12 jobs in a level have a leaf, which makes 6 * 8 = 48.
    EXPECT_EQ(leaves_ran, width / 2 * depth);
}

} // namespace

namespace {

TEST(JobScheduler, FailedJobsLeaveTheOutstandingCountSoProgressCompletes)
{
    // One worker runs the jobs in the order they became ready.
    JobScheduler scheduler(1, nullptr);
    RecordingObserver observer;
    scheduler.add_observer(observer);
    JobPtr abandoned = job([] { throw CancelledException(); });
    // This job fails along with its dependency and must leave the outstanding count too. Otherwise
    // the report for the good job would say (1, 1).
    JobPtr dependant = job([] {}, {abandoned});
    JobPtr good = job([] {});
    scheduler.add_job(abandoned);
    scheduler.add_job(dependant);
    scheduler.add_job(good);
    scheduler.wait_for_completion(good);
    EXPECT_THROW(scheduler.wait_for_completion(dependant), CancelledException);
    ASSERT_FALSE(observer.steps.empty());
    // Failed jobs are never counted as completed.
    EXPECT_EQ(observer.steps.back(), std::make_pair(1u, 0u));
}

// Limits the address space so that creating the threads fails partway through the constructor. The
// threads already started must be joined before the exception leaves, because destroying a
// joinable std::thread terminates the process. The limit applies to the whole process, so this has
// to happen in the child of a death test.
TEST(JobSchedulerDeathTest, AThreadThatCannotStartLeavesNoJoinableThreadBehind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Room for a few thread stacks only: starting many workers must fail.
            std::ifstream statm("/proc/self/statm");
            std::uint64_t pages = 0;
            statm >> pages;
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = pages * sysconf(_SC_PAGESIZE) + (std::uint64_t{64} << 20);
            setrlimit(RLIMIT_AS, &limit);
            try {
                JobScheduler scheduler(10000, nullptr);
            } catch (std::system_error const&) {
                // Leaves at once with the expected status, without running destructors or exit
                // handlers under the tight memory limit.
                _exit(0);
            }
            _exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
