// Division of a whole counterexample in the full debug context: a loop of the
// given number of steps over the given number of components (argument 1 and
// 2), one of which is a chase whose component takes an internal step more
// every eight steps, so each division edits every behaviour of the tree
// (time, and the heap the context holds at the end).
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "../../tests/counterexamples/scripted_division_machine.h"
#include "../heap_in_use.h"
#include "refinement/counterexamples/full_behaviour_debug_context.h"

namespace {

using namespace Corvane;
using namespace Corvane::Testing;
using Corvane::benchmarks::heap_in_use;

void BM_DivideAll(benchmark::State& state)
{
    auto const steps = static_cast<unsigned int>(state.range(0));
    auto const components = static_cast<unsigned int>(state.range(1));
    // The whole performs a and b in turn; component k takes part in every
    // step k mod components, the chase in every step.
    std::vector<unsigned int> whole(steps);
    for (unsigned int i = 0; i < steps; ++i)
        whole[i] = i % 2 == 0 ? a : b;
    std::vector<unsigned int> inner;
    for (unsigned int i = 0; i < steps; ++i) {
        if (i % 8 == 0)
            inner.push_back(TAU);
        inner.push_back(whole[i]);
    }
    Scripted chase(new ScriptedMachine(2, 1, list(behaviour(leaf_machine(), inner))));
    std::vector<std::unique_ptr<Behaviour>> children;
    children.push_back(behaviour(chase, whole));
    for (unsigned int k = 1; k < components; ++k) {
        std::vector<unsigned int> part(steps, INVALID_EVENT);
        for (unsigned int i = k % 2; i < steps; i += 2)
            part[i] = whole[i];
        children.push_back(behaviour(leaf_machine(), part, 0));
    }
    Scripted root(new ScriptedMachine(2, 0, std::move(children)));
    std::unique_ptr<Behaviour> counterexample = behaviour(root, whole, 0);
    std::size_t held = 0;
    for (auto _ : state) {
        std::size_t const before = heap_in_use();
        FullBehaviourDebugContext context(*counterexample);
        benchmark::DoNotOptimize(context.divide_all(nullptr, nullptr));
        held = heap_in_use() - before;
    }
    state.counters["held_MiB"] = static_cast<double>(held) / (1 << 20);
}
BENCHMARK(BM_DivideAll)->ArgsProduct({{1000, 3000, 10000}, {2, 8, 32}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
