// The engine assertions on a high-level product of independent counters: each
// counter is an explicit ring of `range` states moved by its own event, so the
// product has range ^ counters states. Refinement in T, F and FD against the
// normalised process that allows everything (one state, every event, and in F
// and FD the acceptance {}), and deadlock freedom of the product. Reports
// state pairs per second, bytes per stored pair (block caches plus the bytes
// their stores hold) and the peak resident memory; the bare explorer on the
// same product, with a handler that only puts successors, gives the checker's
// cost per pair. A chain of 10^4 states with a deadlock at its end times the
// rebuilding of one counterexample found at ply 10^4.
//
// Run one configuration per process for a meaningful peak:
// --benchmark_filter='BM_Refinement/model:1/workers:8/' and so on. The
// configurations with counters:6 (10^6 pairs, memory only) are small enough
// for instruction counts under callgrind.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lts/enumerated_machine_acceptances.h"
#include "lts/high_level_machine.h"
#include "lts/machine_accessor.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"
#include "refinement/bfs_progress.h"
#include "refinement/machine_parallel_btree_explorer.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"
#include "runtime/options.h"
#include "runtime/task.h"
#include "runtime/task_monitor.h"
#include "storage/btree.h"
#include "storage/merging_btree_buffer.h"

namespace {

using namespace Corvane;

constexpr unsigned int range = 10;

MachinePtr counter_product(unsigned int counters)
{
    std::vector<MachinePtr> components;
    HighLevelMachine::UnCompiledFormat format;
    for (unsigned int i = 0; i < counters; ++i) {
        boost::intrusive_ptr<MutableEnumeratedMachine> ring(new MutableEnumeratedMachine());
        for (unsigned int s = 0; s < range; ++s)
            ring->create_node();
        for (unsigned int s = 0; s < range; ++s)
            ring->add_transition(s, 2 + i, (s + 1) % range);
        ring->finalise();
        components.push_back(ring);
        format.components.push_back(i);
        HighLevelMachine::UnCompiledRule rule;
        rule.event = 2 + i;
        rule.target_format = 0;
        rule.component_events = {{i, 2 + i}};
        format.rules.push_back(rule);
    }
    auto formats = std::make_unique<std::deque<HighLevelMachine::UnCompiledFormat>>();
    formats->push_back(format);
    boost::intrusive_ptr<HighLevelMachine> machine(new HighLevelMachine(components, formats, 0));
    machine->compile(nullptr, nullptr);
    return machine;
}

MachinePtr allows_everything(SemanticModel const& model, unsigned int counters)
{
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> machine(new EnumeratedMachineWithAcceptances());
    machine->create_node();
    for (unsigned int i = 0; i < counters; ++i)
        machine->add_transition(0, 2 + i, 0);
    machine->add_min_acceptances(0, std::vector<boost::shared_ptr<BitSet>>{boost::shared_ptr<BitSet>(new BitSet())});
    machine->finalise();
    return Normalise(model, machine, *machine->root_node()).apply(false, false, nullptr);
}

double peak_resident_bytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void report(benchmark::State& state, Progress const& record)
{
    auto const& progress = static_cast<BFSProgress const&>(record);
    auto const pairs = static_cast<double>(progress.visited_states());
    CachingStorageManager::Statistics storage = progress.done_storage_statistics();
    storage.combine(progress.history_storage_statistics());
    double const stored = static_cast<double>(storage.cache_size()) +
                          static_cast<double>(storage.ultimate_store_statistics().stored_bytes());
    state.counters["pairs"] = pairs;
    state.counters["pairs_per_second"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_pair"] = stored / pairs;
    state.counters["peak_resident_bytes"] = peak_resident_bytes();
}

// Sets the explorer options for one benchmark.
class Configuration {
public:
    explicit Configuration(benchmark::State const& state)
    {
        Options::set_value("refinement.bfs.workers", std::to_string(state.range(1)));
        Options::set_value("refinement.explorer.storage.type", state.range(2) == 0 ? "BTree" : "LSMTree");
        if (state.range(3) != 0) {
            Options::set_value("refinement.storage.file.path", "/tmp");
            Options::set_value("refinement.storage.file.cache_size",
                               std::to_string(static_cast<unsigned long>(state.range(1)) * 500000000ul));
        }
    }
    ~Configuration()
    {
        for (char const* name : {"refinement.bfs.workers", "refinement.explorer.storage.type",
                                 "refinement.storage.file.path", "refinement.storage.file.cache_size"})
            Options::reset_value(name);
    }
};

// Arguments: model (0 T, 1 F, 2 FD), workers, store (0 BTree, 1 LSMTree), disk, counters.
void BM_Refinement(benchmark::State& state)
{
    Configuration const configuration(state);
    SemanticModel const& model = SemanticModel::from_kind(static_cast<SemanticModel::Kind>(state.range(0)));
    auto const counters = static_cast<unsigned int>(state.range(4));
    MachinePtr const implementation = counter_product(counters);
    MachinePtr const specification = allows_everything(model, counters);
    std::unique_ptr<Progress> progress;
    for (auto _ : state) {
        boost::intrusive_ptr<RefinementAssertion> assertion(
            new RefinementAssertion(model, specification, implementation, nullptr, nullptr));
        assertion->execute(nullptr, nullptr);
        if (!assertion->passed())
            state.SkipWithError("the refinement failed");
        progress = assertion->progress();
    }
    report(state, *progress);
}

// Arguments: unused, workers, store, disk, counters.
void BM_DeadlockFreedom(benchmark::State& state)
{
    Configuration const configuration(state);
    MachinePtr const machine = counter_product(static_cast<unsigned int>(state.range(4)));
    std::unique_ptr<Progress> progress;
    for (auto _ : state) {
        boost::intrusive_ptr<DeadlockFreeAssertion> assertion(
            new DeadlockFreeAssertion(FailuresModel::instance(), machine, nullptr));
        assertion->execute(nullptr, nullptr);
        if (!assertion->passed())
            state.SkipWithError("the machine deadlocks");
        progress = assertion->progress();
    }
    report(state, *progress);
}

// The bare explorer on the product: the handler only puts successors.
class Successors : public MachineExplorer::NodeHandler {
public:
    explicit Successors(Machine const& machine) : accessor_(machine.new_accessor(Machine::transitions_property)) {}
    void handle_node(MachineExplorer::NodeSink& sink, Node const& node) override
    {
        accessor_->setup_for_node(node);
        for (; accessor_->has_current_after(); accessor_->advance_after())
            sink.put(accessor_->current_after());
    }

private:
    std::unique_ptr<MachineAccessor> accessor_;
};

class SuccessorsFactory : public MachineExplorer::NodeHandlerFactory {
public:
    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer& explorer) override
    {
        return std::make_unique<Successors>(*explorer.machine());
    }
};

void BM_BareExplorer(benchmark::State& state)
{
    Configuration const configuration(state);
    MachinePtr const machine = counter_product(static_cast<unsigned int>(state.range(4)));
    SuccessorsFactory factory;
    std::unique_ptr<Progress> progress;
    for (auto _ : state) {
        MachineParallelBTreeExplorer<BTree, MergingBTreeBuffer> explorer(factory, machine, true, "", 0);
        explorer.initialise(*machine->root_node());
        explorer.run(nullptr, nullptr);
        progress = explorer.progress();
    }
    report(state, *progress);
}

// Times the reconstruction phase of a check: from its status line
// "Reconstructing counterexamples" to the end of its task.
class ReconstructionClock : public TaskMonitor {
public:
    void task_added(Task*) override {}
    void task_finished(Task* task) override
    {
        if (task->get_name() == "Checking refinement")
            finished = std::chrono::steady_clock::now();
        delete task;
    }
    void task_message_output(Task*, std::string const&) override {}
    void task_progress_updated(Task*) override {}
    void task_status_line_updated(Task* task) override
    {
        if (task->get_status_line() == "Reconstructing counterexamples")
            started = std::chrono::steady_clock::now();
    }
    std::chrono::steady_clock::time_point started, finished;
};

// A deadlock at ply 10^4 of a chain: the rebuild of its one counterexample.
void BM_ReconstructAtPly10000(benchmark::State& state)
{
    constexpr unsigned int length = 10000;
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> chain(new EnumeratedMachineWithAcceptances());
    for (unsigned int s = 0; s <= length; ++s)
        chain->create_node();
    boost::shared_ptr<BitSet> offers(new BitSet());
    offers->insert(2);
    for (unsigned int s = 0; s < length; ++s) {
        chain->add_transition(s, 2, s + 1);
        chain->add_min_acceptances(s, std::vector<boost::shared_ptr<BitSet>>{offers});
    }
    chain->add_min_acceptances(length, std::vector<boost::shared_ptr<BitSet>>{boost::shared_ptr<BitSet>(new BitSet())});
    chain->finalise();
    Options::set_value("refinement.bfs.workers", "1");
    auto* clock = new ReconstructionClock();
    TaskMonitor::set_shared_task_monitor(clock);
    for (auto _ : state) {
        boost::intrusive_ptr<DeadlockFreeAssertion> assertion(
            new DeadlockFreeAssertion(FailuresModel::instance(), chain, nullptr));
        assertion->execute(nullptr, nullptr);
        if (assertion->counterexamples().size() != 1)
            state.SkipWithError("no counterexample");
        state.counters["rebuild_seconds"] = std::chrono::duration<double>(clock->finished - clock->started).count();
    }
    TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor());
    Options::reset_value("refinement.bfs.workers");
}

void configurations(benchmark::internal::Benchmark* benchmark, std::vector<long> const& first)
{
    benchmark->ArgNames({"model", "workers", "store", "disk", "counters"})
        ->ArgsProduct({first, {1, 2, 4, 8}, {0, 1}, {0, 1}, {7}})
        ->ArgsProduct({first, {1, 8}, {0}, {0}, {6}})
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
}

BENCHMARK(BM_Refinement)->Apply([](auto* b) { configurations(b, {0, 1, 2}); });
BENCHMARK(BM_DeadlockFreedom)->Apply([](auto* b) { configurations(b, {0}); });
BENCHMARK(BM_BareExplorer)->Apply([](auto* b) { configurations(b, {0}); });
BENCHMARK(BM_ReconstructAtPly10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
