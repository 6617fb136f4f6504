// Closures run on the GUI thread: at once from the GUI thread, later from others, in each thread's
// order; waiting callers return after the closure ran and get its exception; a closure that handles
// events meanwhile is not freed under its feet; once the event loop has ended nobody waits for ever.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/gui_executor.h"
#include "event_loop.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::wake_gui_thread;

TEST(GUIExecutor, OnTheGUIThreadTheClosureHasRunWhenExecuteReturns)
{
    bool ran = false;
    GUIExecutor::execute([&] { ran = true; });
    EXPECT_TRUE(ran);
    bool waited = false;
    GUIExecutor::execute_and_wait([&] { waited = true; });
    EXPECT_TRUE(waited);
}

TEST(GUIExecutor, FromAnotherThreadExecuteReturnsAtOnceAndTheClosureRunsLaterOnTheGUIThread)
{
    std::atomic<bool> ran{false};
    std::atomic<QThread*> ran_on{nullptr};
    // The GUI thread handles no event while it joins the worker: execute cannot have waited for it.
    std::thread worker([&] {
        GUIExecutor::execute([&] {
            ran_on = QThread::currentThread();
            ran = true;
        });
    });
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(handle_events_until([&] { return ran.load(); }));
    EXPECT_EQ(ran_on.load(), QCoreApplication::instance()->thread());
}

TEST(GUIExecutor, ExecuteAndWaitFromAnotherThreadReturnsAfterTheClosureRan)
{
    std::atomic<bool> ran{false};
    std::atomic<bool> ran_before_return{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        GUIExecutor::execute_and_wait([&] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ran = true;
        });
        ran_before_return = ran.load();
        returned = true;
        wake_gui_thread();
    });
    EXPECT_TRUE(handle_events_until([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ran_before_return);
}

TEST(GUIExecutor, ClosuresOfEachThreadRunInThatThreadsOrder)
{
    int const threads = 4;
    int const closures = 1000;
    std::vector<std::vector<int>> ran(threads); // touched on the GUI thread only
    std::atomic<int> count{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < closures; ++i)
                GUIExecutor::execute([&, t, i] {
                    ran[t].push_back(i);
                    ++count;
                });
        });
    EXPECT_TRUE(handle_events_until([&] { return count.load() == threads * closures; }));
    for (std::thread& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(ran[t].size(), static_cast<std::size_t>(closures)) << t;
        for (int i = 0; i < closures; ++i)
            ASSERT_EQ(ran[t][i], i) << "thread " << t;
    }
}

TEST(GUIExecutor, TheClosuresExceptionReachesTheWaitingCallerOrStandardError)
{
    std::string caught;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        try {
            GUIExecutor::execute_and_wait([] { throw std::runtime_error("x"); });
        } catch (std::runtime_error const& e) {
            caught = e.what();
        }
        returned = true;
        wake_gui_thread();
    });
    EXPECT_TRUE(handle_events_until([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(caught, "x");

    // Nobody waits: the text goes to standard error and the GUI thread goes on.
    ::testing::internal::CaptureStderr();
    std::thread([] { GUIExecutor::execute([] { throw std::runtime_error("x"); }); }).join();
    std::atomic<bool> later{false};
    std::thread([&] { GUIExecutor::execute([&] { later = true; }); }).join();
    bool const went_on = handle_events_until([&] { return later.load(); });
    std::string const error = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(went_on);
    EXPECT_EQ(error, "An action on the GUI thread failed: x\n");

    // On the GUI thread the same holds.
    EXPECT_THROW(GUIExecutor::execute_and_wait([] { throw std::runtime_error("x"); }), std::runtime_error);
    ::testing::internal::CaptureStderr();
    GUIExecutor::execute([] { throw std::runtime_error("x"); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "An action on the GUI thread failed: x\n");
}

// A slot that handles events while a closure from another thread runs it (a nested event loop) must not
// free the closure: the deletion posted for its carrier from the worker was carried out by that loop, and
// the closure went on in freed memory.
TEST(GUIExecutor, AClosureThatHandlesEventsIsNotFreedWhileItRuns)
{
    // Held by each closure: its destruction says that the closure itself has gone.
    struct Witness {
        std::atomic<int>* gone;
        ~Witness() { ++*gone; }
    };
    std::atomic<int> gone{0};
    std::atomic<int> intact{0};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        auto const witness = std::make_shared<Witness>(Witness{&gone});
        auto const run = [witness, &gone, &intact] {
            int const before = gone.load();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            if (gone.load() == before)
                ++intact;
        };
        GUIExecutor::execute(run);
        GUIExecutor::execute_and_wait(run);
        returned = true;
        wake_gui_thread();
    });
    EXPECT_TRUE(handle_events_until([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(intact.load(), 2);
}

// Run in a program of its own (a death test's child), as the event loop ends once for good.
TEST(GUIExecutorDeathTest, AfterTheEventLoopHasEndedClosuresFromOtherThreadsAreDroppedAndNobodyWaits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            QCoreApplication::exec();
            std::atomic<bool> ran{false};
            std::promise<void> waited;
            std::thread([&] {
                GUIExecutor::execute([&] { ran = true; });
                GUIExecutor::execute_and_wait([&] { ran = true; });
                waited.set_value();
            }).detach();
            bool const returned =
                waited.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            QCoreApplication::processEvents();
            std::_Exit(returned && !ran ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Corvane::GUI
