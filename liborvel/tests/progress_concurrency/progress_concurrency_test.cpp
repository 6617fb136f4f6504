// The proxy task monitor and the option list under threads.

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../progress/progress_fixture.h"
#include "orvel/option.h"

namespace Orvel {
namespace {

using Testing::Tasks;

// What the reporters of one test heard, per id. The callbacks are serialised
// by the monitor; the lock is for the test's own reads.
class Counts {
public:
    void add(std::map<TaskId, int> Counts::*table, TaskId id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++(this->*table)[id];
    }

    // Each id started at most once and finished at most once (a task started
    // while no reporter listened may be heard finishing only).
    std::string faults() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::ostringstream out;
        for (auto const& [id, count] : started)
            if (count != 1)
                out << "task " << id << " started " << count << " times\n";
        for (auto const& [id, count] : finished)
            if (count != 1)
                out << "task " << id << " finished " << count << " times\n";
        return out.str();
    }
    std::size_t started_count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return started.size();
    }

    std::map<TaskId, int> started;
    std::map<TaskId, int> finished;

private:
    mutable std::mutex mutex_;
};

class CountingReporter : public ProgressReporter {
public:
    explicit CountingReporter(Counts& counts) : counts_(counts) {}

    void task_started(TaskId id, TaskId, const std::string&) override { counts_.add(&Counts::started, id); }
    void task_finished(TaskId id) override { counts_.add(&Counts::finished, id); }

private:
    Counts& counts_;
};

TEST(ProgressThreads, TasksOfManyThreadsKeepUniqueIdsWhileReportersComeAndGo)
{
    constexpr int threads = 8;
    constexpr int tasks_per_thread = 10000;
    Counts counts;
    CountingReporter first(counts);
    CountingReporter second(counts);
    std::atomic<int> running{threads};
    // A reporter is active before the first task is made, so some starts are always seen however
    // the threads are scheduled.
    second.activate();
    std::vector<std::thread> makers;
    for (int t = 0; t < threads; ++t)
        makers.emplace_back([&] {
            for (int i = 0; i < tasks_per_thread; ++i) {
                Corvane::Task* task = Tasks::make("task");
                task->set_status_line("s");
                Tasks::finish(task);
            }
            --running;
        });
    // Activations go on for as long as tasks are being made: each one silences the other reporter,
    // and now and then a deactivation leaves neither active.
    for (int turn = 0; running > 0; ++turn) {
        (turn % 2 ? first : second).activate();
        if (turn % 16 == 15)
            (turn % 2 ? second : first).deactivate();
    }
    for (std::thread& maker : makers)
        maker.join();
    first.deactivate();
    EXPECT_EQ(counts.faults(), "");
    EXPECT_GT(counts.started_count(), 0u);
}

// A reporter whose callbacks use members of its own, as programs write them:
// its destructor withdraws it first. It notes a callback that is still running
// when the withdrawal returns, or that starts afterwards.
class OwnStateReporter : public ProgressReporter {
public:
    explicit OwnStateReporter(std::atomic<int>& faults) : faults_(faults) {}
    ~OwnStateReporter() override
    {
        withdraw();
        if (inside_)
            ++faults_;
        gone_ = true;
    }

    void task_status_updated(TaskId, const std::string& text) override { use(text); }
    void task_finished(TaskId) override { use("finished"); }

    int calls() const { return calls_; }

private:
    void use(std::string const& text)
    {
        inside_ = true;
        if (gone_)
            ++faults_;
        // Long enough that a destruction often meets a callback under way.
        for (int i = 0; i < 50; ++i)
            texts_.push_back(text);
        texts_.clear();
        ++calls_;
        inside_ = false;
    }

    std::atomic<int>& faults_;
    std::atomic<bool> inside_{false};
    std::atomic<bool> gone_{false};
    std::atomic<int> calls_{0};
    std::vector<std::string> texts_;
};

TEST(ProgressThreads, AReporterDestroyedWhileAnotherThreadReportsIsNeverCalledAgain)
{
    std::atomic<int> faults{0};
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread maker([&] {
        while (!stop) {
            Corvane::Task* task = Tasks::make("task");
            task->set_status_line("status");
            Tasks::finish(task);
            ++made;
        }
    });
    int heard = 0;
    for (int round = 0; round < 2000; ++round) {
        auto reporter = std::make_unique<OwnStateReporter>(faults);
        reporter->activate();
        // Destroyed once the other thread has reported to it, so in the middle of its reports.
        while (reporter->calls() == 0 && made < (round + 1) * 4)
            std::this_thread::yield();
        heard += reporter->calls() > 0;
        reporter.reset();
    }
    // A destroyed reporter leaves none active: the reports go on, and reach nobody.
    int const after = made;
    while (made < after + 100)
        std::this_thread::yield();
    stop = true;
    maker.join();
    EXPECT_EQ(faults, 0);
    EXPECT_GT(heard, 0);
}

// In a process of its own, so that this is the list's first call.
void first_call_from_many_threads()
{
    constexpr int threads = 8;
    std::vector<std::vector<std::shared_ptr<Option>> const*> lists(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t)
        callers.emplace_back([&, t] {
            ++ready;
            while (ready < threads)
                std::this_thread::yield();
            lists[t] = &Option::options();
        });
    for (std::thread& caller : callers)
        caller.join();
    for (auto const* list : lists) {
        if (list != lists[0] || list->empty()) {
            std::cerr << "the threads saw different or empty lists\n";
            std::exit(1);
        }
    }
    std::exit(0);
}

using OptionsDeathTest = ::testing::Test;

TEST_F(OptionsDeathTest, ManyThreadsMakingTheFirstCallGetOneList)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(first_call_from_many_threads(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Orvel
