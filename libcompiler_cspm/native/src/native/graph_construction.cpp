#include "native/graph_construction.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cspm/flat_interface.h"
#include "native/process_conversion.h"
#include "native/stack.h"
#include "scriptfront/processes/process.h"

namespace Corvane::CSPMBridge {
namespace {

using ScriptFront::ProcessValue;
using ScriptFront::Value;

// A node whose compiler object exists and whose operands are not attached yet. Its value is never a
// call whose body is a call.
struct WorkItem {
    Value value;
    void* process = nullptr;
    bool isCall() const { return value.as<ProcessValue>().isCall(); }
};

// The found counts go to the compile task at most this often while the workers explore, and once at the
// end: a graph with endlessly many names shows its growth, and a large one does not flood the task
// monitor with lines.
constexpr std::chrono::seconds progressInterval{1};

// Idle workers are woken, and a worker more starts when none is idle, only when the stack holds this
// many items for each worker at work. Items are small (one node each), so a graph whose stack stays
// short is explored by one thread: more would spend their time waiting on the stack's lock and
// waking each other for an item apiece.
constexpr size_t backlogPerWorker = 16;

// The shared state of one construction and its workers; lives on the calling thread's stack.
class GraphConstruction {
public:
    explicit GraphConstruction(const GraphConstructionInput& input) : input_(input) {}

    GraphConstruction(const GraphConstruction&) = delete;
    GraphConstruction& operator=(const GraphConstruction&) = delete;

    ~GraphConstruction()
    {
        stopWorkers();
        corvane_bitset_free(visited_);
    }

    void* run()
    {
        visited_ = corvane_bitset_new();
        try {
            ScriptFront::runEvaluation(
                input_.environment,
                [&] {
                    Value root = ScriptFront::resolveProcNames(input_.process);
                    convert(root, [&](void* made) { root_ = made; });
                    stack_.push({root, root_});
                    pending_ = 1;
                },
                input_.cancellation);
            startWorkers();
            std::exception_ptr failure = awaitOutcome();
            stopWorkers();
            reportProgress();
            if (failure)
                std::rethrow_exception(failure);
            return root_;
        } catch (...) {
            stopWorkers();
            process_compiler_process_free(root_);
            throw;
        }
    }

private:
    void* convert(const Value& value, const HandOver& handOver)
    {
        return constructProcessTopLevel(input_.session, value, handOver, *input_.record);
    }

    void startWorkers()
    {
        std::lock_guard lock(stackMutex_);
        startWorkerLocked();
    }

    // One more worker, active from the start; the caller holds the stack lock. Workers start as a
    // backlog builds up on the stack that no idle worker is there to take (backlogPerWorker), so a
    // small or narrow graph costs one thread.
    void startWorkerLocked()
    {
        ++active_;
        try {
            workers_.emplace_back([this] { worker(); });
        } catch (...) {
            --active_;
            throw;
        }
    }

    // As startWorkerLocked, but a thread that cannot be started (no room for its stack under an
    // address-space limit) only means that the workers there are do the work.
    void startExtraWorkerLocked()
    {
        try {
            startWorkerLocked();
        } catch (const std::system_error&) {
            // The workers there are go on.
        }
    }

    // Raises the stop flag (which the workers' evaluations poll too) and joins every worker. No worker
    // starts once the flag is raised.
    void stopWorkers()
    {
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(stackMutex_);
            stopping_ = true;
            stop_.cancel();
            workers.swap(workers_);
        }
        workPushed_.notify_all();
        for (std::thread& worker : workers)
            worker.join();
    }

    // The first outcome delivered: null for success. A cancellation of the caller ends the wait too.
    // Meanwhile the found counts are reported every progressInterval, from this thread alone.
    std::exception_ptr awaitOutcome()
    {
        auto nextReport = std::chrono::steady_clock::now() + progressInterval;
        std::unique_lock lock(outcomeMutex_);
        while (!finished_) {
            outcomeReady_.wait_for(lock, std::chrono::milliseconds(20));
            if (!finished_ && input_.cancellation && input_.cancellation->cancelled()) {
                finished_ = true;
                failure_ = std::make_exception_ptr(ScriptFront::EvaluationCancelled());
            }
            if (!finished_ && std::chrono::steady_clock::now() >= nextReport) {
                lock.unlock();
                reportProgress();
                nextReport = std::chrono::steady_clock::now() + progressInterval;
                lock.lock();
            }
        }
        return failure_;
    }

    // Only the first outcome counts.
    void deliver(std::exception_ptr failure)
    {
        {
            std::lock_guard lock(outcomeMutex_);
            if (finished_)
                return;
            finished_ = true;
            failure_ = std::move(failure);
        }
        outcomeReady_.notify_all();
    }

    void reportProgress()
    {
        uint64_t found = found_.load();
        csp_process_expression_update_task(input_.task, static_cast<uint32_t>(found >> 32),
                                           static_cast<uint32_t>(found));
    }

    void worker()
    {
        try {
            ScriptFront::runEvaluation(
                input_.environment, [this] { explore(); }, &stop_);
        } catch (...) {
            deliver(std::current_exception());
        }
    }

    void explore()
    {
        try {
            std::optional<WorkItem> next;
            for (;;) {
                if (!next)
                    next = popOrFinish();
                if (!next)
                    return;
                WorkItem item = std::move(*next);
                next = process(item);
                found_.fetch_add((uint64_t(1) << 32) + (item.isCall() ? 1 : 0));
            }
        } catch (...) {
            deliver(std::current_exception());
        }
    }

    // The next work item from the stack. When there is none, this worker goes idle until work is pushed;
    // the last worker to go idle declares success. Null when the workers are stopped or done.
    std::optional<WorkItem> popOrFinish()
    {
        std::unique_lock lock(stackMutex_);
        for (;;) {
            if (stopping_)
                return std::nullopt;
            if (!stack_.empty()) {
                --pending_;
                return stack_.pop();
            }
            if (--active_ == 0) {
                lock.unlock();
                deliver(nullptr);
                return std::nullopt;
            }
            ++idle_;
            workPushed_.wait(lock, [this] { return stopping_ || !stack_.empty(); });
            --idle_;
            ++active_;
        }
    }

    std::optional<WorkItem> process(const WorkItem& item)
    {
        if (item.isCall())
            return processCall(item);
        return processOperator(item);
    }

    // A call: its body becomes the name's definition, unless the compiler needs none.
    std::optional<WorkItem> processCall(const WorkItem& item)
    {
        uint32_t name = process_compiler_named_process_name(item.process);
        {
            std::lock_guard lock(compilerMutex_);
            if (!process_compiler_compiler_should_compile_named_process(input_.compiler, name))
                return std::nullopt;
        }
        Value body = ScriptFront::resolveProcNames(item.value.as<ProcessValue>().body());
        void* made = convert(body, [&](void* definition) {
            std::lock_guard lock(compilerMutex_);
            process_compiler_compiler_add_named_process(input_.compiler, name, definition);
        });
        return WorkItem{body, made};
    }

    // An operator: its operands are converted and attached; of the children still to explore, the first
    // is this worker's next item and the others go onto the stack.
    std::optional<WorkItem> processOperator(const WorkItem& item)
    {
        const std::vector<Value>& operands = item.value.as<ProcessValue>().operands();
        std::vector<WorkItem> children;
        {
            FixedProcessArray array(static_cast<uint32_t>(operands.size()));
            for (uint32_t i = 0; i < operands.size(); ++i) {
                Value operand = ScriptFront::resolveProcNames(operands[i]);
                void* made =
                    convert(operand, [&](void* p) { corvane_fixed_process_array_set_index(array.get(), i, p); });
                children.push_back({operand, made});
            }
            process_compiler_compilable_process_set_arguments(item.process, array.get());
        }
        std::vector<WorkItem> kept = unexplored(std::move(children));
        if (kept.empty())
            return std::nullopt;
        if (kept.size() > 1) {
            size_t woken = 0;
            {
                std::lock_guard lock(stackMutex_);
                for (size_t i = 1; i < kept.size(); ++i)
                    stack_.push(std::move(kept[i]));
                pending_ += kept.size() - 1;
                if (pending_ >= backlogPerWorker * (workers_.size() - idle_)) {
                    woken = std::min<size_t>(idle_, kept.size() - 1);
                    if (woken == 0 && !stopping_ && workers_.size() < input_.workers)
                        startExtraWorkerLocked();
                }
            }
            // One idle worker for each item pushed; waking more only has them race for it.
            for (size_t i = 0; i < woken; ++i)
                workPushed_.notify_one();
        }
        return std::move(kept.front());
    }

    // The children to explore: every operator node, and each call whose name the compiler still needs and
    // no worker has taken yet (which it then takes).
    std::vector<WorkItem> unexplored(std::vector<WorkItem> children)
    {
        std::vector<uint32_t> names(children.size());
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i].isCall())
                names[i] = process_compiler_named_process_name(children[i].process);
        std::vector<WorkItem> kept;
        std::lock_guard lock(compilerMutex_);
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i].isCall()) {
                bool needed = process_compiler_compiler_should_compile_named_process(input_.compiler, names[i]);
                bool visited = corvane_bitset_member(visited_, names[i]);
                if (!needed || visited)
                    continue;
                corvane_bitset_insert(visited_, names[i]);
            }
            kept.push_back(std::move(children[i]));
        }
        return kept;
    }

    // A fixed process array freed when it goes out of scope.
    class FixedProcessArray {
    public:
        explicit FixedProcessArray(uint32_t count) : array_(corvane_fixed_process_array_new(count)) {}
        ~FixedProcessArray() { corvane_fixed_process_array_free(array_); }
        FixedProcessArray(const FixedProcessArray&) = delete;
        FixedProcessArray& operator=(const FixedProcessArray&) = delete;
        void* get() const { return array_; }

    private:
        void* array_;
    };

    const GraphConstructionInput& input_;
    void* visited_ = nullptr;
    void* root_ = nullptr;

    std::mutex stackMutex_; // the stack, the active count and the stop flag
    std::condition_variable workPushed_;
    Stack<WorkItem> stack_;
    size_t pending_ = 0; // items on the stack
    uint32_t active_ = 0; // workers started and not idle
    uint32_t idle_ = 0; // workers waiting for work to be pushed
    bool stopping_ = false;
    ScriptFront::CancellationFlag stop_;

    std::mutex compilerMutex_; // the compiler's table of named processes and the visited set
    std::atomic<uint64_t> found_{0}; // processes in the high half, names in the low half

    std::mutex outcomeMutex_;
    std::condition_variable outcomeReady_;
    bool finished_ = false;
    std::exception_ptr failure_;

    std::vector<std::thread> workers_;
};

} // namespace

void* recursivelyConstructProcess(const GraphConstructionInput& input)
{
    GraphConstructionInput bounded = input;
    bounded.workers = std::clamp<uint32_t>(input.workers, 1, 8);
    GraphConstruction construction(bounded);
    return construction.run();
}

} // namespace Corvane::CSPMBridge
