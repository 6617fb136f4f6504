// The proxy task monitor and the interface's canceller.

#include "api/progress.h"

#include <exception>
#include <iostream>

#include "api/precondition.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Orvel {

namespace {

std::mutex instance_mutex;
ProxyTaskMonitor* the_instance = nullptr;

// The monitor whose callback this thread is running, if any.
thread_local ProxyTaskMonitor const* callback_owner = nullptr;

// Marks the thread as inside a callback for as long as it lives, also when the callback throws.
class CallbackScope {
public:
    explicit CallbackScope(ProxyTaskMonitor const* monitor) { callback_owner = monitor; }
    ~CallbackScope() { callback_owner = nullptr; }
    CallbackScope(CallbackScope const&) = delete;
    CallbackScope& operator=(CallbackScope const&) = delete;
};

} // namespace

struct Canceller::Data {
    Corvane::Canceller canceller;
};

Canceller::Canceller() : data_(std::make_unique<Data>())
{}
Canceller::~Canceller() = default;

void Canceller::cancel()
{
    data_->canceller.cancel();
}

bool Canceller::cancelled() const
{
    return data_->canceller.cancelled();
}

Corvane::Canceller* CancellerAccess::engine_canceller(Canceller* canceller)
{
    return canceller == nullptr ? nullptr : &canceller->data_->canceller;
}

ProxyTaskMonitor& ProxyTaskMonitor::instance()
{
    std::lock_guard<std::mutex> lock(instance_mutex);
    if (the_instance == nullptr)
        the_instance = new ProxyTaskMonitor();
    return *the_instance;
}

void ProxyTaskMonitor::install()
{
    Corvane::TaskMonitor::set_shared_task_monitor(&instance());
}

ProxyTaskMonitor::~ProxyTaskMonitor()
{
    // Only the engine deletes the monitor, when another replaces it: the next use makes a new one.
    std::lock_guard<std::mutex> lock(instance_mutex);
    if (the_instance == this)
        the_instance = nullptr;
}

bool ProxyTaskMonitor::inside_callback() const
{
    return callback_owner == this;
}

template <typename Call>
void ProxyTaskMonitor::forward(Call const& call)
{
    CallbackScope const scope(this);
    call(*active_);
}

TaskId ProxyTaskMonitor::recorded_id(Corvane::Task const* task) const
{
    auto const found = ids_.find(task);
    return found == ids_.end() ? ProgressReporter::INVALID_TASK : found->second;
}

TaskId ProxyTaskMonitor::task_id(Corvane::Task const* task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_id(task);
}

void ProxyTaskMonitor::task_added(Corvane::Task* task)
{
    if (inside_callback())
        precondition_violated(FunctionText::task_added, inside_callback_message);
    std::lock_guard<std::mutex> lock(mutex_);
    // The count advances for every announcement, so no id is ever given twice.
    auto const next = static_cast<TaskId>(++last_id_);
    TaskId const recorded = recorded_id(task);
    TaskId const id = recorded != ProgressReporter::INVALID_TASK ? recorded : next;
    if (active_ != nullptr) {
        TaskId const parent = recorded_id(task->get_parent());
        forward([&](ProgressReporter& reporter) { reporter.task_started(id, parent, task->get_name()); });
    }
    // A throw above leaves the task unrecorded: its constructor fails, so it never finishes.
    if (recorded == ProgressReporter::INVALID_TASK)
        ids_.emplace(task, id);
}

void ProxyTaskMonitor::task_finished(Corvane::Task* task)
{
    if (inside_callback()) {
        // A task finished from within a callback: this thread holds the mutex already.
        ids_.erase(task);
    } else {
        std::lock_guard<std::mutex> lock(mutex_);
        finish_locked(task);
    }
    delete task;
}

void ProxyTaskMonitor::finish_locked(Corvane::Task* task)
{
    auto const found = ids_.find(task);
    if (found == ids_.end())
        return;
    TaskId const id = found->second;
    ids_.erase(found);
    if (active_ == nullptr)
        return;
    // The engine finishes tasks in destructors, so nothing may escape from here.
    try {
        forward([id](ProgressReporter& reporter) { reporter.task_finished(id); });
    } catch (std::exception const& error) {
        std::cerr << error.what() << std::endl;
    } catch (...) {
        std::cerr << "A progress reporter's task_finished failed." << std::endl;
    }
}

void ProxyTaskMonitor::task_message_output(Corvane::Task* task, std::string const& message)
{
    if (inside_callback())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    TaskId const id = recorded_id(task);
    if (active_ != nullptr && id != ProgressReporter::INVALID_TASK)
        forward([&](ProgressReporter& reporter) { reporter.task_message_output(id, message); });
}

void ProxyTaskMonitor::task_status_line_updated(Corvane::Task* task)
{
    if (inside_callback())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    TaskId const id = recorded_id(task);
    if (active_ != nullptr && id != ProgressReporter::INVALID_TASK)
        forward([&](ProgressReporter& reporter) { reporter.task_status_updated(id, task->get_status_line()); });
}

void ProxyTaskMonitor::activate(ProgressReporter& reporter, char const* function)
{
    if (inside_callback())
        precondition_violated(function, inside_callback_message);
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = &reporter;
}

void ProxyTaskMonitor::deactivate(char const* function)
{
    if (inside_callback())
        precondition_violated(function, inside_callback_message);
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = nullptr;
}

void ProxyTaskMonitor::release(ProgressReporter const& reporter) noexcept
{
    if (inside_callback()) {
        if (active_ == &reporter)
            active_ = nullptr;
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (active_ == &reporter)
        active_ = nullptr;
}

} // namespace Orvel
