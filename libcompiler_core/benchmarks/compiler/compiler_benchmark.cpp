// The two passes of a compilation whose cost grows with the processes: the
// low-level constructor exploring a process of a million states into an
// explicit machine (states per second, and bytes per state of the result), and
// the strategy generator deciding a tree of a hundred thousand processes (time
// per process, graphing excluded); and a whole compilation of the million-state
// process with 1, 2, 4 and 8 scheduler workers.

#include <random>

#include <benchmark/benchmark.h>

#include "compiler/compiler.h"
#include "generator/strategy_generator.h"
#include "graph/process_graph.h"
#include "runtime/job_scheduler.h"
#include "support/compiler_fixtures.h"

namespace Corvane::ProcessCompiler {
namespace {

using namespace Testing;

// n states, each with three transitions to random states on random events,
// one in eight a tau; every state memoised.
std::shared_ptr<StateProcess::Table> random_table(unsigned int n)
{
    auto table = std::make_shared<StateProcess::Table>();
    table->transitions.resize(n);
    table->memoise.assign(n, true);
    std::mt19937 random(7);
    for (unsigned int s = 0; s < n; ++s) {
        // A ring keeps every state reachable from 0.
        table->transitions[s].emplace_back(2, (s + 1) % n);
        for (unsigned int k = 0; k < 2; ++k)
            table->transitions[s].emplace_back(random() % 8 == 0 ? TAU : 2 + random() % 10, random() % n);
    }
    return table;
}

void LowLevelConstruction(benchmark::State& state)
{
    unsigned int const n = static_cast<unsigned int>(state.range(0));
    std::shared_ptr<StateProcess::Table const> const table = random_table(n);
    double bytes_per_state = 0;
    for (auto _ : state) {
        CompilerFixture fixture;
        MachineConstructorPtr const constructor =
            StandardMachineConstructorFactory::instance().new_low_level_constructor(fixture.compiler(), 0,
                                                                                    new StateProcess(table, 0));
        constructor->execute();
        auto const& machine = *constructor->constructed_machine()->view_as_tabular_enumerated_machine();
        bytes_per_state =
            double(machine.transitions().capacity() * sizeof(TabularEnumeratedMachine::CompactTransition) +
                   machine.state_offsets().capacity() * sizeof(unsigned int)) /
            machine.state_count();
        benchmark::DoNotOptimize(machine.state_count());
    }
    state.counters["states_per_second"] =
        benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes_per_state"] = bytes_per_state;
}
BENCHMARK(LowLevelConstruction)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Compiler::run over the process, on a scheduler of the given workers.
void CompilerRunLowLevel(benchmark::State& state)
{
    unsigned int const n = static_cast<unsigned int>(state.range(0));
    unsigned int const workers = static_cast<unsigned int>(state.range(1));
    std::shared_ptr<StateProcess::Table const> const table = random_table(n);
    for (auto _ : state) {
        CompilerFixture fixture;
        ProcessPtr const process = new StateProcess(table, 0);
        fixture.compiler().add_process_to_compile(process);
        fixture.compiler().run_on_workers(workers);
        benchmark::DoNotOptimize(fixture.compiler().machine_for_process(process));
    }
    state.counters["states_per_second"] =
        benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(CompilerRunLowLevel)
    ->ArgsProduct({{1000000}, {1, 2, 4, 8}})
    ->ArgNames({"states", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A balanced tree of choices over prefixes, with a parallel composition at every
// sixteenth leaf, so that low-level, mixed-level and high-level decisions all occur.
ProcessPtr decision_tree(unsigned int processes, unsigned int& next)
{
    if (processes <= 1) {
        unsigned int const number = next++;
        return number % 16 == 0 ?
                   ProcessPtr(op("par" + std::to_string(number), parallel_shape(2),
                                 {leaf("x" + std::to_string(number)), leaf("y" + std::to_string(number))})) :
                   ProcessPtr(leaf("l" + std::to_string(number)));
    }
    unsigned int const number = next++;
    if (processes % 3 == 0)
        return op("p" + std::to_string(number), prefix_shape(), {decision_tree(processes - 1, next)});
    unsigned int const left = (processes - 1) / 2;
    return op("c" + std::to_string(number), choice_shape(),
              {decision_tree(left, next), decision_tree(processes - 1 - left, next)});
}

void GeneratorDecisions(benchmark::State& state)
{
    unsigned int next = 0;
    ProcessPtr const root = decision_tree(static_cast<unsigned int>(state.range(0)), next);
    for (auto _ : state) {
        state.PauseTiming();
        {
            CompilerFixture fixture;
            static StandInFactory const factory;
            fixture.compiler().set_constructor_factory(factory);
            ParallelExecution::JobScheduler scheduler(0, nullptr);
            ProcessGraph graph(fixture.compiler());
            graph.graph_process(root);
            StrategyGenerator generator(fixture.compiler(), graph, scheduler);
            state.ResumeTiming();
            benchmark::DoNotOptimize(generator.generate_constructor(root));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["processes"] = next;
    state.counters["time_per_process"] = benchmark::Counter(double(next) * state.iterations(),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(GeneratorDecisions)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Corvane::ProcessCompiler

BENCHMARK_MAIN();
