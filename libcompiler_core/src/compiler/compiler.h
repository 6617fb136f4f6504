#pragma once

// One compilation of processes into machines for one semantic model: the
// compiler's state, its table of named processes (through which every process,
// graph and constructor resolves process-name ids), and the observers told
// about the machine constructors it generates and runs. The passes of a
// compilation (the process graph, the strategy generator and the constructors)
// live in their own folders and read what they need from here.

#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "compiler/machine_constructor_factory.h"
#include "compiler/semantic_model.h"
#include "lts/machine.h"
#include "processes/process.h"

namespace Corvane {
class Canceller;
class Task;
} // namespace Corvane

namespace Corvane::ProcessCompiler {

class Session;

// Made by the caller of one compilation, who alone fills its tables before the
// compilation runs. While constructors run, scheduler threads call
// process_for_name and the notifications concurrently: the tables must not
// change then. The observer set is guarded by its own lock.
class Compiler : public NamedProcessSource {
public:
    // Told about every constructor of the compilation; notifications arrive
    // under the observer lock, the last two from scheduler threads. An observer
    // must not add or remove observers from a notification.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void constructor_generated(MachineConstructor const& constructor) = 0;
        virtual void constructor_started(MachineConstructor const& constructor) = 0;
        virtual void constructor_finished(MachineConstructor const& constructor) = 0;
    };

    // The task and the canceller may be null.
    Compiler(Session& session, SemanticModel model, Task* task, Canceller* canceller);
    Compiler(Compiler const&) = delete;
    Compiler& operator=(Compiler const&) = delete;
    // Finishes the machine-construction task.
    ~Compiler() override;

    // Replaces what was added for the name before.
    void add_named_process(unsigned int name, CompilableProcessPtr const& process);
    // Whether the evaluator still has to convert the name's definition: false
    // when the session holds a machine for it or a process was added for it.
    bool should_explore_named_process(unsigned int name) const;
    // The added process; otherwise a new machine process over the session's
    // machine for the name; null when there is neither.
    ProcessPtr process_for_name(unsigned int name) const override;
    // The session's machine for the name under this compilation's model and factory.
    MachinePtr stored_machine_for_name(unsigned int name) const;

    // Duplicates are allowed.
    void add_process_to_compile(ProcessPtr const& process);
    // Builds one machine per process to compile, once: graphs them all, has the
    // strategy generator schedule their constructors on a job scheduler with
    // compilation_worker_count(hardware threads) workers, and waits for the
    // root machines. Processes that share a named process, a compression of
    // one process or a component share that machine. Throws the compiler
    // errors of graphing and generation, and CancelledException; the machines
    // then stay empty. The named-process table, the flags and the factory must
    // not change from here on.
    void run();
    // The same on a scheduler with the given number of workers, for measurements.
    void run_on_workers(unsigned int worker_count);
    std::vector<ProcessPtr> const& processes_to_compile() const { return processes_to_compile_; }
    // The machine built for the process object added (found by identity); null
    // for a process never added or before the machines exist.
    MachinePtr machine_for_process(ProcessPtr const& process) const;

    Session& session() const { return session_; }
    SemanticModel semantic_model() const { return model_; }
    Task* task() const { return task_; }
    Canceller* canceller() const { return canceller_; }
    // Throws CancelledException once the canceller (if any) has fired.
    void throw_if_cancelled() const;
    Task* machine_construction_task() const { return machine_construction_task_; }
    // The compiler finishes the task when it is destroyed.
    void set_machine_construction_task(Task* task) { machine_construction_task_ = task; }
    MachineConstructorFactory const& constructor_factory() const { return *factory_; }
    void set_constructor_factory(MachineConstructorFactory const& factory) { factory_ = &factory; }
    bool mixed_level_allowed() const { return mixed_level_allowed_; }
    void set_mixed_level_allowed(bool allowed) { mixed_level_allowed_ = allowed; }
    bool recursive_high_level_allowed() const { return recursive_high_level_allowed_; }
    void set_recursive_high_level_allowed(bool allowed) { recursive_high_level_allowed_ = allowed; }

    // Called by a constructor whose work failed with a compiler error, on the
    // thread that ran it, before its job ends as cancelled (the only way a job
    // may fail): keeps the first such error for run to throw in place of the
    // cancellation that reaches it.
    void constructor_failed(std::exception_ptr error) const;

    void add_observer(Observer& observer);
    void remove_observer(Observer& observer);
    void generator_generated_constructor(MachineConstructor const& constructor) const;
    void executor_started_constructor(MachineConstructor const& constructor) const;
    void executor_finished_constructor(MachineConstructor const& constructor) const;

private:
    Session& session_;
    SemanticModel model_;
    bool mixed_level_allowed_ = true;
    bool recursive_high_level_allowed_ = true;
    std::deque<CompilableProcessPtr> named_processes_;
    std::vector<ProcessPtr> processes_to_compile_;
    // Index for index with the processes to compile, once built.
    std::vector<MachinePtr> machines_;
    MachineConstructorFactory const* factory_;
    Task* machine_construction_task_ = nullptr;
    Task* task_;
    Canceller* canceller_;
    mutable std::mutex failure_mutex_;
    mutable std::exception_ptr failure_;
    mutable std::mutex observer_mutex_;
    std::set<Observer*> observers_;
};

// The workers of a compilation's scheduler: the hardware threads reported, and
// at least 2 (also when the platform reports none).
unsigned int compilation_worker_count(unsigned int hardware_threads);

} // namespace Corvane::ProcessCompiler
