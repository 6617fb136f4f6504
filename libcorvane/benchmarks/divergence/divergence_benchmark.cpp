// The divergence checker on a random tau graph of a million states: states
// decided per second and heap bytes per state, for 1 to 8 threads sharing one
// checker. Each iteration makes a new checker and asks about every state once,
// in a random order split between the threads.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "../../tests/support/random_tau_machine.h"
#include "../heap_in_use.h"
#include "refinement/parallel_divergence_checker.h"

namespace {

using namespace Corvane;
using namespace Corvane::Testing;
using Corvane::benchmarks::heap_in_use;

constexpr unsigned int state_count = 1000000;

TauGraph const& graph()
{
    static TauGraph const graph = [] {
        std::mt19937 random(5);
        return random_tau_graph(random, {state_count, 1.1, 0.001, 0.0005});
    }();
    return graph;
}

void BM_DivergenceChecker(benchmark::State& state)
{
    Machine const& machine = *graph().machine;
    auto const threads = static_cast<unsigned int>(state.range(0));
    std::vector<unsigned int> order(state_count);
    std::iota(order.begin(), order.end(), 0u);
    std::mt19937 random(1);
    std::shuffle(order.begin(), order.end(), random);
    std::uint64_t visited = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::size_t before = heap_in_use();
        ParallelDivergenceChecker checker(machine);
        std::vector<std::unique_ptr<ParallelDivergenceChecker::Worker>> workers;
        for (unsigned int t = 0; t < threads; ++t)
            workers.push_back(std::make_unique<ParallelDivergenceChecker::Worker>(checker));
        std::vector<std::thread> running;
        for (unsigned int t = 0; t < threads; ++t)
            running.emplace_back([&, t] {
                for (unsigned int i = t; i < state_count; i += threads)
                    benchmark::DoNotOptimize(workers[t]->is_divergent(IntNode(order[i]), nullptr));
            });
        for (auto& thread : running)
            thread.join();
        bytes += heap_in_use() - before;
        for (auto const& worker : workers)
            visited += worker->states_visited();
    }
    // Searches of several workers may cover the same states: visited counts them all.
    state.counters["states"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * state_count, benchmark::Counter::kIsRate);
    state.counters["visited"] = benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kIsRate);
    state.counters["bytes_per_state"] = static_cast<double>(bytes) / state.iterations() / state_count;
}

BENCHMARK(BM_DivergenceChecker)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
