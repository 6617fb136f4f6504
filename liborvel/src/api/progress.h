#pragma once

// The proxy task monitor, through which the engine's tasks reach the program's
// progress reporter, and the engine canceller inside an Orvel::Canceller.

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "orvel/error.h"
#include "orvel/tasks/canceller.h"
#include "orvel/tasks/progress_reporter.h"
#include "runtime/cancellation.h"
#include "runtime/task_monitor.h"

namespace Corvane {
class Task;
}

namespace Orvel {

// The engine canceller of an interface canceller, null for null: what every
// operation taking an Orvel::Canceller* hands to the engine.
struct CancellerAccess {
    static Corvane::Canceller* engine_canceller(Canceller* canceller);
};

// Runs engine work that takes the engine canceller of `canceller` (null for
// none) and reports its cancellation as CancelledError: the engine's own
// exception, or a cancelled flag when the work returns (a cancelled search may
// come back with an answer it did not finish).
template <typename Work>
auto cancellable(Canceller* canceller, Work const& work) -> decltype(work(nullptr))
{
    Corvane::Canceller* const engine = CancellerAccess::engine_canceller(canceller);
    auto throw_if_cancelled = [engine] {
        if (engine != nullptr && engine->cancelled())
            throw CancelledError();
    };
    try {
        if constexpr (std::is_void_v<decltype(work(nullptr))>) {
            work(engine);
            throw_if_cancelled();
        } else {
            auto result = work(engine);
            throw_if_cancelled();
            return result;
        }
    } catch (Corvane::CancelledException const&) {
        throw CancelledError();
    }
}

// The shared task monitor of a program that uses liborvel. It numbers every
// task the engine announces (from 1, process-wide, in the order of their
// making) and forwards the tasks' events to the one active reporter, if any,
// under one mutex: so a reporter's callbacks run one at a time and see the
// events of all threads in one order. Progress fractions are not forwarded.
//
// Made with new on first use; library_init hands it to the engine, which owns
// it from then on. Any thread may call it. The thread inside a reporter's
// callback holds the mutex: what would take it again there (activating,
// deactivating, making a task) raises PreconditionError instead of waiting for
// itself.
class ProxyTaskMonitor final : public Corvane::TaskMonitor {
public:
    static ProxyTaskMonitor& instance();
    // Installs the instance as the engine's shared monitor (nothing when it is already).
    static void install();

    ~ProxyTaskMonitor() override;

    // Numbers the task; the reporter hears of it, and the task is recorded,
    // only once task_started has returned.
    void task_added(Corvane::Task* task) override;
    // Forgets and deletes the task, whatever the reporter's task_finished does.
    void task_finished(Corvane::Task* task) override;
    void task_message_output(Corvane::Task* task, std::string const& message) override;
    void task_progress_updated(Corvane::Task*) override {}
    void task_status_line_updated(Corvane::Task* task) override;

    // The reporter operations; `function` names the one the program called.
    void activate(ProgressReporter& reporter, char const* function);
    void deactivate(char const* function);
    // Empties the slot when it holds this reporter, after a callback under way
    // on another thread (which holds the mutex) has returned; at once inside a
    // callback. For destructors, so it never throws.
    void release(ProgressReporter const& reporter) noexcept;

    // The id of a recorded task, else ProgressReporter::INVALID_TASK.
    TaskId task_id(Corvane::Task const* task);

private:
    ProxyTaskMonitor() = default;

    // Whether this thread is inside one of this monitor's callbacks, and so holds its mutex.
    bool inside_callback() const;
    // Calls into the active reporter (the mutex held), marking the thread as inside a callback.
    template <typename Call>
    void forward(Call const& call);
    // Forgets and deletes a finished task; the mutex is held.
    void finish_locked(Corvane::Task* task);
    TaskId recorded_id(Corvane::Task const* task) const;

    std::mutex mutex_;
    std::uint64_t last_id_ = 0;
    std::unordered_map<Corvane::Task const*, TaskId> ids_;
    ProgressReporter* active_ = nullptr;
};

} // namespace Orvel
