// The divergence checker on a random tau graph: states searched per second
// and heap bytes per state, for 1 to 8 threads sharing one checker. Each
// iteration makes a new checker, and every thread asks about every state in
// its own order.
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
using namespace Corvane::testing;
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
    std::vector<std::vector<unsigned int>> orders(threads, std::vector<unsigned int>(state_count));
    for (unsigned int t = 0; t < threads; ++t) {
        std::iota(orders[t].begin(), orders[t].end(), 0u);
        std::mt19937 random(t);
        std::shuffle(orders[t].begin(), orders[t].end(), random);
    }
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
                for (unsigned int s : orders[t])
                    benchmark::DoNotOptimize(workers[t]->is_divergent(IntNode(s), nullptr));
            });
        for (auto& thread : running)
            thread.join();
        bytes += heap_in_use() - before;
        for (auto const& worker : workers)
            visited += worker->states_visited();
    }
    state.counters["states_visited"] = benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kIsRate);
    state.counters["queries"] = benchmark::Counter(static_cast<double>(state.iterations()) * state_count * threads,
                                                   benchmark::Counter::kIsRate);
    state.counters["bytes_per_state"] = static_cast<double>(bytes) / state.iterations() / state_count;
}

BENCHMARK(BM_DivergenceChecker)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
