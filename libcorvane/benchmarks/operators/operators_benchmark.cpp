// Enumeration of a high-level product of 2^20 states, normalisation of a
// random nondeterministic machine of 10^5 states, strong bisimulation and
// determinisation of machines of 10^6 states, the trace and failure watchdogs
// of a machine of 10^5 states, normalisation included, tau-loop factoring,
// delay and weak bisimulation and diamond elimination (plain and factoring
// first) of a machine of 10^5 states with tau cycles and diamonds (time, and
// the heap each run takes at its peak), the numbers per second that 1 to 8
// threads get from one lazily enumerated machine, the transitions per second
// read through the prioritise and chase views of that machine, and the
// enumeration of a lazy buffer of about 9 * 10^4 states.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstddef>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "../../tests/operators/operator_fixtures.h"
#include "../heap_in_use.h"
#include "lts/node_packer.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/chase_machine.h"
#include "lts/operators/delay_bisimulate.h"
#include "lts/operators/determinism.h"
#include "lts/operators/diamond.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/failure_watchdog.h"
#include "lts/operators/normalise.h"
#include "lts/operators/lazy_buffer_machine.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "lts/operators/prioritise_machine.h"
#include "lts/operators/tau_loop_factor.h"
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
    HighLevelMachinePtr product = Testing::independent_toggles(leaves);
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

// Groups of four states with random taus inside the group (so tau cycles and
// diamonds of internal steps) and now and then a tau to the next group; each
// state has two transitions on events 2 to 4 into the next group.
boost::intrusive_ptr<MutableEnumeratedMachine> tau_machine(unsigned int states, unsigned int seed)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    std::mt19937 random(seed);
    std::uniform_int_distribution<unsigned int> member(0, 3);
    std::uniform_int_distribution<unsigned int> event(2, 4);
    std::bernoulli_distribution tau(0.4);
    std::bernoulli_distribution onwards(0.1);
    unsigned int const groups = states / 4;
    for (unsigned int s = 0; s < 4 * groups; ++s)
        machine->create_node();
    for (unsigned int s = 0; s < 4 * groups; ++s) {
        unsigned int const group = 4 * (s / 4);
        unsigned int const next_group = 4 * ((s / 4 + 1) % groups);
        for (int k = 0; k < 2; ++k)
            machine->add_transition(s, event(random), next_group + member(random));
        for (int k = 0; k < 2; ++k)
            if (tau(random))
                machine->add_transition(s, TAU, group + member(random));
        if (onwards(random))
            machine->add_transition(s, TAU, next_group + member(random));
    }
    machine->finalise();
    return machine;
}

// Runs the operator on the machine once per iteration and reports time and peak heap.
template <class MakeOperator>
void run_operator(benchmark::State& state, MakeOperator make_operator)
{
    std::size_t peak = 0;
    unsigned int result_states = 0;
    for (auto _ : state) {
        std::size_t const before = heap_in_use();
        MachinePtr result;
        std::size_t const top = peak_heap_while([&] { result = make_operator()->apply(false, false, nullptr); });
        peak = std::max(peak, top - before);
        result_states = result->view_as_tabular_enumerated_machine()->state_count();
    }
    state.counters["result_states"] = result_states;
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}

template <class Operator>
void run_compression(benchmark::State& state, SemanticModel const& model, MachinePtr const& machine)
{
    run_operator(state, [&] { return std::make_unique<Operator>(model, machine, IntNode(0)); });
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
        return std::make_unique<TraceWatchdog>(TracesModel::instance(), machine, IntNode(0), false, watched_events(),
                                               10);
    });
}
BENCHMARK(BM_TraceWatchdogRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FailureWatchdogRandom(benchmark::State& state)
{
    static MachinePtr machine = random_machine(100000, 10);
    run_operator(state, [&] {
        return std::make_unique<FailureWatchdog>(FailuresModel::instance(), machine, IntNode(0), watched_events(), 10);
    });
}
BENCHMARK(BM_FailureWatchdogRandom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

MachinePtr const& tau_input()
{
    static MachinePtr machine = tau_machine(100000, 9);
    return machine;
}

void BM_TauLoopFactor(benchmark::State& state)
{
    run_compression<TauLoopFactor>(state, FailuresDivergencesModel::instance(), tau_input());
}
BENCHMARK(BM_TauLoopFactor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DelayBisimulate(benchmark::State& state)
{
    run_compression<DelayBisimulate>(state, FailuresDivergencesModel::instance(), tau_input());
}
BENCHMARK(BM_DelayBisimulate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WeakBisimulate(benchmark::State& state)
{
    run_compression<WeakBisimulate>(state, FailuresDivergencesModel::instance(), tau_input());
}
BENCHMARK(BM_WeakBisimulate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Argument 1: factor first.
void BM_Diamond(benchmark::State& state)
{
    Diamond::Factory factory(state.range(0) != 0);
    run_operator(
        state, [&] { return factory.create_operator(FailuresDivergencesModel::instance(), tau_input(), IntNode(0)); });
}
BENCHMARK(BM_Diamond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Reads every transition of every state of the 10^5-state machine through the view.
void walk_view(benchmark::State& state, Machine const& view)
{
    std::uint64_t transitions = 0;
    auto accessor = view.new_accessor(Machine::transitions_property);
    unsigned int const states = tau_input()->view_as_tabular_enumerated_machine()->state_count();
    IntNode node;
    for (auto _ : state) {
        for (unsigned int s = 0; s < states; ++s) {
            node.set_state(s);
            accessor->setup_for_node(node);
            for (; accessor->has_current_after(); accessor->advance_after()) {
                benchmark::DoNotOptimize(accessor->current_after());
                ++transitions;
            }
        }
    }
    state.counters["transitions_per_s"] =
        benchmark::Counter(static_cast<double>(transitions), benchmark::Counter::kIsRate);
}

void BM_PrioritiseView(benchmark::State& state)
{
    boost::intrusive_ptr<PrioritiseMachine> view(
        new PrioritiseMachine(tau_input(), IntNode(0), std::vector<BitSet>{BitSet{TAU}, BitSet{2}, BitSet{3}}));
    walk_view(state, *view);
}
BENCHMARK(BM_PrioritiseView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ChaseView(benchmark::State& state)
{
    boost::intrusive_ptr<ChaseMachine> view(new ChaseMachine(tau_input(), IntNode(0)));
    walk_view(state, *view);
}
BENCHMARK(BM_ChaseView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Three channels of capacity 10: (3^11 - 1) / 2 = 88573 queues.
void BM_EnumerateLazyBuffer(benchmark::State& state)
{
    FixedArray<std::pair<unsigned int, unsigned int>> channels(3);
    for (unsigned int c = 0; c < 3; ++c)
        channels[c] = {2 + 2 * c, 3 + 2 * c};
    boost::intrusive_ptr<LazyBufferMachine> buffer(new LazyBufferMachine(channels, 10, 0, 0));
    std::unique_ptr<Node> const root = buffer->root_node();
    run_operator(state, [&] { return std::make_unique<Enumerate>(TracesModel::instance(), buffer, *root); });
}
BENCHMARK(BM_EnumerateLazyBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Making a packer for a buffer generates the packing code of every queue
// length: what the bound on a buffer's capacity keeps affordable.
void BM_LazyBufferPacker(benchmark::State& state)
{
    FixedArray<std::pair<unsigned int, unsigned int>> channels(3);
    for (unsigned int c = 0; c < 3; ++c)
        channels[c] = {2 + 2 * c, 3 + 2 * c};
    auto const capacity = static_cast<unsigned int>(state.range(0));
    boost::intrusive_ptr<LazyBufferMachine> buffer(new LazyBufferMachine(channels, capacity, 0, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(NodePacker(*buffer).used_array_sizes());
}
BENCHMARK(BM_LazyBufferPacker)
    ->Arg(10)
    ->Arg(100)
    ->Arg(LazyBufferMachine::maximum_capacity)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

constexpr unsigned int lazy_nodes = 1u << 18;

boost::intrusive_ptr<MutableEnumeratedMachine> const& lazy_inner()
{
    static auto inner = Testing::ring(lazy_nodes, lazy_nodes);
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
