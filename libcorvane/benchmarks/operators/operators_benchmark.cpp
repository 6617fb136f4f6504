// Enumeration of a high-level product of 2^20 states, normalisation of a
// random nondeterministic machine of 10^5 states, strong bisimulation and
// determinisation of machines of 10^6 states, and the trace and failure
// watchdogs of a machine of 10^5 states, normalisation included (time, and
// the heap each run takes at its peak), and the numbers per second that 1 to
// 8 threads get from one lazily enumerated machine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "../../tests/operators/operator_fixtures.h"
#include "../heap_in_use.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/determinism.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/failure_watchdog.h"
#include "lts/operators/normalise.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "lts/operators/trace_watchdog.h"
#include "lts/semantic_model.h"

namespace {

using namespace Corvane;
using Corvane::benchmarks::heap_in_use;

// The peak of the heap in use, sampled by a thread while the body runs.
template <typename Body>
std::size_t peak_heap_while(Body body)
{
    std::atomic<bool> done{false};
    std::size_t peak = heap_in_use();
    std::thread sampler([&] {
        while (!done.load()) {
            peak = std::max(peak, heap_in_use());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    body();
    peak = std::max(peak, heap_in_use());
    done = true;
    sampler.join();
    return peak;
}

void BM_EnumerateProduct(benchmark::State& state)
{
    auto const leaves = static_cast<unsigned int>(state.range(0));
    HighLevelMachinePtr product = testing::independent_toggles(leaves);
    std::unique_ptr<Node> root = product->root_node();
    std::size_t peak = 0;
    for (auto _ : state) {
        std::size_t const before = heap_in_use();
        MachinePtr result;
        std::size_t const top = peak_heap_while(
            [&] { result = Enumerate(TracesModel::instance(), product, *root).apply(false, false, nullptr); });
        peak = std::max(peak, top - before);
        benchmark::DoNotOptimize(result);
    }
    state.counters["states"] = static_cast<double>(1u << leaves);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["states_per_s"] =
        benchmark::Counter(static_cast<double>(1u << leaves) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EnumerateProduct)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A random nondeterministic machine of pairs of states in a ring: each state
// has three transitions on random events 2 to 5 to random states of the next
// pair, and the first state of a pair sometimes a tau to the second. The sets
// of the subset construction stay within one pair, so their number stays
// near the size of the machine.
boost::intrusive_ptr<MutableEnumeratedMachine> random_machine(unsigned int states, unsigned int seed)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    std::mt19937 random(seed);
    std::uniform_int_distribution<unsigned int> member(0, 1);
    std::uniform_int_distribution<unsigned int> event(2, 5);
    std::bernoulli_distribution tau(0.3);
    unsigned int const pairs = states / 2;
    for (unsigned int s = 0; s < 2 * pairs; ++s)
        machine->create_node();
    for (unsigned int s = 0; s < 2 * pairs; ++s) {
        unsigned int const next_pair = 2 * ((s / 2 + 1) % pairs);
        for (int k = 0; k < 3; ++k)
            machine->add_transition(s, event(random), next_pair + member(random));
        if (s % 2 == 0 && tau(random))
            machine->add_transition(s, TAU, s + 1);
    }
    machine->finalise();
    return machine;
}

// Applies the operator that make returns once per iteration and reports time and peak heap.
template <class Make>
void run_operator(benchmark::State& state, Make make)
{
    std::size_t peak = 0;
    unsigned int result_states = 0;
    for (auto _ : state) {
        std::size_t const before = heap_in_use();
        MachinePtr result;
        std::size_t const top = peak_heap_while([&] { result = make().apply(false, false, nullptr); });
        peak = std::max(peak, top - before);
        result_states = result->view_as_tabular_enumerated_machine()->state_count();
    }
    state.counters["result_states"] = result_states;
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}

template <class Operator>
void run_compression(benchmark::State& state, SemanticModel const& model, MachinePtr const& machine)
{
    run_operator(state, [&] { return Operator(model, machine, IntNode(0)); });
}

void BM_NormaliseRandom(benchmark::State& state)
{
    static MachinePtr machine = random_machine(100000, 7);
    run_compression<Normalise>(state, FailuresDivergencesModel::instance(), machine);
}
BENCHMARK(BM_NormaliseRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StrongBisimulateRandom(benchmark::State& state)
{
    static MachinePtr machine = random_machine(1000000, 8);
    run_compression<StrongBisimulate>(state, TracesModel::instance(), machine);
}
BENCHMARK(BM_StrongBisimulateRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DeterminiseRandom(benchmark::State& state)
{
    static MachinePtr machine = random_machine(1000000, 9);
    run_compression<Determinism>(state, TracesModel::instance(), machine);
}
BENCHMARK(BM_DeterminiseRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Watching two events outside the machine's alphabet, with signal 10.
BitSet watched_events()
{
    BitSet watched;
    watched.insert(6);
    watched.insert(7);
    return watched;
}

void BM_TraceWatchdogRandom(benchmark::State& state)
{
    static MachinePtr machine = random_machine(100000, 10);
    run_operator(state, [&] {
        return TraceWatchdog(TracesModel::instance(), machine, IntNode(0), false, watched_events(), 10);
    });
}
BENCHMARK(BM_TraceWatchdogRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FailureWatchdogRandom(benchmark::State& state)
{
    static MachinePtr machine = random_machine(100000, 10);
    run_operator(state,
                 [&] { return FailureWatchdog(FailuresModel::instance(), machine, IntNode(0), watched_events(), 10); });
}
BENCHMARK(BM_FailureWatchdogRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

constexpr unsigned int lazy_nodes = 1u << 18;

boost::intrusive_ptr<MutableEnumeratedMachine> const& lazy_inner()
{
    static auto inner = testing::ring(lazy_nodes, lazy_nodes);
    return inner;
}

// Each thread numbers all nodes in its own order, so every node is met by
// every thread: one thread adds it, the others find it.
void BM_LazyEncode(benchmark::State& state)
{
    static boost::intrusive_ptr<LazyEnumeratedMachine> lazy;
    if (state.thread_index() == 0)
        lazy.reset(new LazyEnumeratedMachine(lazy_inner(), IntNode(0)));
    std::vector<unsigned int> order(lazy_nodes);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937(state.thread_index()));
    IntNode node;
    for (auto _ : state) {
        for (unsigned int s : order) {
            node.set_state(s);
            benchmark::DoNotOptimize(lazy->encode_node(node));
        }
    }
    state.SetItemsProcessed(state.iterations() * lazy_nodes);
}
BENCHMARK(BM_LazyEncode)->ThreadRange(1, 8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
