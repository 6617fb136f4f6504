/*
 * Compiles a batch of processes into machines on several worker threads. Processes are added
 * first; run then graphs them, generates a constructor for each, waits for the results and stores
 * them, after which machine_for_process can look them up. While the graph is built, named
 * processes are recorded here or found as machines stored in the session. Workers report errors
 * and progress back through the const methods, so the failure and the observers each have their
 * own mutex.
 */
#include "compiler/compiler.h"

#include <algorithm>
#include <thread>

#include "compiler/task_observer.h"
#include "constructors/machine_constructor.h"
#include "constructors/standard_machine_constructor_factory.h"
#include "generator/strategy_generator.h"
#include "graph/process_graph.h"
#include "processes/machine_process.h"
#include "runtime/cancellation.h"
#include "runtime/job_scheduler.h"
#include "runtime/task.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

Compiler::Compiler(Session& session, SemanticModel model, Task* task, Canceller* canceller)
    : session_(session), model_(model), factory_(&StandardMachineConstructorFactory::instance()), task_(task),
      canceller_(canceller)
{}

Compiler::~Compiler()
{
    // The task exists only once run has finished graphing, so a compiler that never got that far
    // has nothing to close.
    if (machine_construction_task_ != nullptr)
        machine_construction_task_->mark_as_finished(false);
    // A cancelled walk of a process with endlessly many names leaves millions of definitions.
    if (canceller_ != nullptr && canceller_->process_ending())
        leave_to_process_end(named_processes_);
}

void Compiler::constructor_failed(std::exception_ptr error) const
{
    std::lock_guard<std::mutex> const lock(failure_mutex_);
    // The first error wins, and later ones are dropped, so run reports a single cause.
    if (!failure_)
        failure_ = std::move(error);
}

void Compiler::add_named_process(unsigned int name, CompilableProcessPtr const& process)
{
    // Slots skipped by the growth stay null, which means not recorded: adding name 7 to a table of
    // 3 makes it 8 long, with 3 to 6 empty.
    if (name >= named_processes_.size())
        named_processes_.resize(name + 1);
    named_processes_[name] = process;
}

bool Compiler::should_explore_named_process(unsigned int name) const
{
    // A machine the session already holds makes walking the definition needless, even if the name
    // was never recorded here.
    if (stored_machine_for_name(name))
        return false;
    return name >= named_processes_.size() || !named_processes_[name];
}

ProcessPtr Compiler::process_for_name(unsigned int name) const
{
    // A recorded definition is preferred; only without one is a stored machine wrapped as a
    // process. With neither, the result is null.
    if (name < named_processes_.size() && named_processes_[name])
        return named_processes_[name];
    MachinePtr const machine = stored_machine_for_name(name);
    if (!machine)
        return nullptr;
    return new MachineProcess(machine, session_);
}

MachinePtr Compiler::stored_machine_for_name(unsigned int name) const
{
    // The model and the factory kind are part of the lookup, so a name is matched only for this
    // compiler's own settings.
    return session_.machine_for_name(name, model_, factory_->kind());
}

void Compiler::add_process_to_compile(ProcessPtr const& process)
{
    processes_to_compile_.push_back(process);
}

unsigned int compilation_worker_count(unsigned int hardware_threads)
{
    // The standard library may report 0 when it cannot tell the thread count. Reports of 0 and 1
    // both give 2 workers, and 8 gives 8.
    return std::max(2u, hardware_threads);
}

void Compiler::run()
{
    run_on_workers(compilation_worker_count(std::thread::hardware_concurrency()));
}

void Compiler::run_on_workers(unsigned int worker_count)
{
    // Locals are destroyed in the reverse order: the root constructors, the
    // generator, the scheduler (which lets running constructors finish and
    // joins its threads), the observer and the graph, on errors too.
    ProcessGraph graph(*this);
    // The whole batch is graphed before the generator is made, since the generator works from this
    // graph.
    for (ProcessPtr const& process : processes_to_compile_)
        graph.graph_process(process);

    machine_construction_task_ = new Task("Constructing machines", task_, true);
    TaskObserver observer(machine_construction_task_);
    ParallelExecution::JobScheduler scheduler(worker_count, canceller_);
    scheduler.add_observer(observer);
    std::vector<MachinePtr> machines;
    try {
        StrategyGenerator generator(*this, graph, scheduler);
        std::vector<MachineConstructorPtr> roots;
        roots.reserve(processes_to_compile_.size());
        // Every root constructor is generated before the first wait, so waiting for one does not
        // hold back the generation of the next.
        for (ProcessPtr const& process : processes_to_compile_)
            roots.push_back(generator.generate_constructor(process));

        machines.reserve(roots.size());
        for (MachineConstructorPtr const& root : roots) {
            // The machine may be read only after this wait. Reading the roots in order keeps
            // machine i matched to process i.
            root->wait_for_completion();
            machines.push_back(root->constructed_machine());
        }
    } catch (CancelledException const&) {
        // A failed constructor's job ends as cancelled, and so do the jobs that wait for it; unless the
        // compilation itself was cancelled, the constructor's compiler error is what stopped it.
        std::exception_ptr failure;
        {
            // The error is copied under the lock, as workers may still be reporting, and rethrown
            // after the lock is released.
            std::lock_guard<std::mutex> const lock(failure_mutex_);
            failure = failure_;
        }
        if (failure && !(canceller_ != nullptr && canceller_->cancelled()))
            std::rethrow_exception(failure);
        // Passes on the cancellation itself, either because the user's canceller was set or
        // because no constructor recorded an error.
        throw;
    }
    // Stored only when every root has succeeded, so a failed run leaves no partial list behind.
    machines_ = std::move(machines);
}

MachinePtr Compiler::machine_for_process(ProcessPtr const& process) const
{
    // Finds the process by pointer, so an equal but separate object is not matched. The second
    // bound makes a lookup before a successful run give null; a process added twice gives its
    // first machine.
    for (std::size_t i = 0; i < processes_to_compile_.size() && i < machines_.size(); ++i)
        if (processes_to_compile_[i] == process)
            return machines_[i];
    return nullptr;
}

void Compiler::throw_if_cancelled() const
{
    if (canceller_ != nullptr)
        canceller_->throw_if_cancelled();
}

void Compiler::add_observer(Observer& observer)
{
    std::lock_guard<std::mutex> const lock(observer_mutex_);
    // Only the address is kept, so an observer must be removed before it is destroyed.
    observers_.insert(&observer);
}

void Compiler::remove_observer(Observer& observer)
{
    // Waits for a notification in progress, so once this returns the observer is no longer called.
    std::lock_guard<std::mutex> const lock(observer_mutex_);
    observers_.erase(&observer);
}

void Compiler::generator_generated_constructor(MachineConstructor const& constructor) const
{
    // Observers are called with the lock held: one that adds or removes an observer from its
    // callback would block on this mutex, and a slow one delays the other notifications.
    std::lock_guard<std::mutex> const lock(observer_mutex_);
    for (Observer* observer : observers_)
        observer->constructor_generated(constructor);
}

void Compiler::executor_started_constructor(MachineConstructor const& constructor) const
{
    std::lock_guard<std::mutex> const lock(observer_mutex_);
    for (Observer* observer : observers_)
        observer->constructor_started(constructor);
}

void Compiler::executor_finished_constructor(MachineConstructor const& constructor) const
{
    std::lock_guard<std::mutex> const lock(observer_mutex_);
    for (Observer* observer : observers_)
        observer->constructor_finished(constructor);
}

} // namespace Corvane::ProcessCompiler
